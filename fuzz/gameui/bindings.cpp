// Key bindings: a Bindings.xml document read into the command table, then
// the same bytes applied as a bindings file, and the file written again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Quarn.h"
#include "gameui/GameUI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    CGUIBindings* bindings = CGUIBindings::Initialize(nullptr, nullptr);
    CStatus status;
    bindings->LoadBuffer("fuzz.xml", text, uint32_t(size), &status);
    bindings->ApplyBindingsText(text, uint32_t(size));
    std::string again = bindings->BindingsText();
    bindings->ApplyBindingsText(again.data(), uint32_t(again.size()));
    CGUIBindings::Shutdown();
    return 0;
}
