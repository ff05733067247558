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

// Returns the exit code for wrong usage, so callers can report and leave in one statement.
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
        // One form serves both good files: the second keeps the rate, frame count and amplitude of
        // the first and changes only what is set below. The folder must already exist, as nothing
        // here creates it.
        WAVFORM form;
        form.frames = 2000;
        bool ok = Write(out + "/tone16m.wav", WavFile(form));
        form.bits = 8;
        form.channels = 2;
        form.wave = WAVFORM::NOISE;
        // The write stands left of &&, so it is attempted even after an earlier failure; one bad
        // path does not stop the rest of the corpus.
        ok = Write(out + "/noise8s.wav", WavFile(form)) && ok;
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
        // Relies on the enum running from 0 without gaps up to NUM_WAVDAMAGES, as does the corpus
        // loop.
        for (int d = 0; d < NUM_WAVDAMAGES; ++d) {
            if (std::strcmp(argv[3], WavDamageName(static_cast<WAVDAMAGE>(d))) == 0) {
                return Write(out, WavDamaged(static_cast<WAVDAMAGE>(d))) ? 0 : 1;
            }
        }
        return Usage();
    }
    // Six arguments after the program name are required; the frequency is optional and affects
    // only a tone.
    if (argc < 7) {
        return Usage();
    }
    WAVFORM form;
    if (kind == "tone") {
        form.wave = WAVFORM::TONE;
    } else if (kind == "noise") {
        form.wave = WAVFORM::NOISE;
    } else if (kind == "ramp") {
        form.wave = WAVFORM::RAMP;
    } else if (kind == "silence") {
        form.wave = WAVFORM::SILENCE;
    } else {
        return Usage();
    }
    // Text without digits converts to 0, which the range check below refuses for rate, bits and
    // channels.
    form.rate = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    form.bits = static_cast<uint16_t>(std::strtoul(argv[4], nullptr, 10));
    form.channels = static_cast<uint16_t>(std::strtoul(argv[5], nullptr, 10));
    const uint64_t ms = std::strtoull(argv[6], nullptr, 10);
    if (argc > 7) {
        form.frequency = static_cast<float>(std::atof(argv[7]));
    }
    // WavSamples treats any depth other than 8 as 16-bit, so other depths must be stopped here.
    // The duration limit is ten minutes.
    if (form.rate == 0 || (form.bits != 8 && form.bits != 16) || (form.channels != 1 && form.channels != 2) ||
        ms > 600000) {
        return Usage();
    }
    // ms is 64 bits wide, so the product is too: 600000 ms at 44100 Hz is 26460000000 before the
    // division, beyond 32 bits. 250 ms at that rate gives 11025 frames, and 0 ms gives a file with
    // no samples.
    form.frames = static_cast<uint32_t>(ms * form.rate / 1000);
    return Write(out, WavFile(form)) ? 0 : 1;
}
