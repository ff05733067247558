// The AddressSanitizer settings every sanitized program the tests start runs
// with: the test programs themselves (tests/TestMain.cpp), the client the boot
// test starts, and the helpers of tests/platform/test_leak_check.cpp.
//
// intercept_tls_get_addr=0: the runtime stops recording the thread-local
// blocks of libraries loaded with dlopen (the GL driver's) from its
// __tls_get_addr hook. For a block that starts 16 bytes into a page, the
// hook takes the 16 bytes before it for a header of an old C library giving
// the block's start and size; here those bytes are the allocator's own chunk
// header, so the leak check at exit scans from a small number (a stack id,
// or the allocating thread's number shifted up) and dies in its tracer. The
// blocks stay roots of the leak check without the hook: the loader allocates
// them and the thread's block table points to them, and both are scanned.
#pragma once

namespace testsupport {

inline constexpr const char kSanitizerOptions[] = "intercept_tls_get_addr=0";

}  // namespace testsupport
