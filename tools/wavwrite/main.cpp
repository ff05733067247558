// wavwrite: writes WAV files of our own signals.
//
//   wavwrite OUT.wav tone|noise|ramp|silence RATE BITS CHANNELS MILLISECONDS [HZ]
//   wavwrite OUT.wav damaged NAME        (notriff, nofmt, ... see WavWriter.h)
//   wavwrite DIR corpus                  (one good file of each kind and every damage)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/wavwrite/WavWriter.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: wavwrite OUT.wav tone|noise|ramp|silence RATE BITS CHANNELS MILLISECONDS [HZ]\n"
                 "       wavwrite OUT.wav damaged NAME\n"
                 "       wavwrite DIR corpus\n");
    return 2;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!WavWriteFile(path, bytes)) {
        std::fprintf(stderr, "wavwrite: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Usage();
    }
    const std::string out = argv[1];
    const std::string kind = argv[2];
    if (kind == "corpus") {
        WAVSPEC spec;
        spec.frames = 2000;
        bool ok = Write(out + "/tone16m.wav", WavFile(spec));
        spec.bits = 8;
        spec.channels = 2;
        spec.wave = WAVSPEC::NOISE;
        ok = Write(out + "/noise8s.wav", WavFile(spec)) && ok;
        for (int d = 0; d < NUM_WAVDAMAGES; ++d) {
            const WAVDAMAGE damage = static_cast<WAVDAMAGE>(d);
            ok = Write(out + "/" + WavDamageName(damage) + ".wav", WavDamaged(damage)) && ok;
        }
        return ok ? 0 : 1;
    }
    if (kind == "damaged") {
        if (argc != 4) {
            return Usage();
        }
        for (int d = 0; d < NUM_WAVDAMAGES; ++d) {
            if (std::strcmp(argv[3], WavDamageName(static_cast<WAVDAMAGE>(d))) == 0) {
                return Write(out, WavDamaged(static_cast<WAVDAMAGE>(d))) ? 0 : 1;
            }
        }
        return Usage();
    }
    if (argc < 7) {
        return Usage();
    }
    WAVSPEC spec;
    if (kind == "tone") {
        spec.wave = WAVSPEC::TONE;
    } else if (kind == "noise") {
        spec.wave = WAVSPEC::NOISE;
    } else if (kind == "ramp") {
        spec.wave = WAVSPEC::RAMP;
    } else if (kind == "silence") {
        spec.wave = WAVSPEC::SILENCE;
    } else {
        return Usage();
    }
    spec.rate = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    spec.bits = static_cast<uint16_t>(std::strtoul(argv[4], nullptr, 10));
    spec.channels = static_cast<uint16_t>(std::strtoul(argv[5], nullptr, 10));
    const uint64_t ms = std::strtoull(argv[6], nullptr, 10);
    if (argc > 7) {
        spec.frequency = static_cast<float>(std::atof(argv[7]));
    }
    if (spec.rate == 0 || (spec.bits != 8 && spec.bits != 16) || (spec.channels != 1 && spec.channels != 2) ||
        ms > 600000) {
        return Usage();
    }
    spec.frames = static_cast<uint32_t>(ms * spec.rate / 1000);
    return Write(out, WavFile(spec)) ? 0 : 1;
}
