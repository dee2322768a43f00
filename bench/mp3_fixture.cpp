// Writes a stereo MP3 song of the given rate and length for bench/mp3.sh: chords that change
// every half second over a little noise, different on each side, through libsndfile's encoder.
//   tunelarke-mp3-fixture OUT.mp3 RATE SECONDS
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

// Synthesises the song block by block and hands it to libsndfile. Time is counted from the start
// of the song, not of the block, so the waves run on across block borders. The noise has a fixed
// seed. A wrong argument count exits with 2, a failed open or close with 1.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: tunelarke-mp3-fixture OUT.mp3 RATE SECONDS\n");
        return 2;
    }
    const int rate = std::atoi(argv[2]);
    const long frames = long(std::atof(argv[3]) * rate);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(argv[1], SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "tunelarke-mp3-fixture: %s\n", sf_strerror(nullptr));
        return 1;
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
    const double roots[] = {220.0, 246.9, 196.0, 261.6};
    std::vector<float> block(2 * 4096);
    for (long at = 0; at < frames; at += 4096) {
        // The last block may be short: 110250 frames make 26 full blocks and one of 3754.
        const long n = std::min<long>(4096, frames - at);
        for (long i = 0; i < n; ++i) {
            const double t = double(at + i) / rate;
            // Counts half seconds: t = 1.3 gives 2, so 196.0; the four roots repeat every two
            // seconds.
            const double root = roots[long(t * 2) % 4];
            const double left = std::sin(2 * std::numbers::pi * root * t)
                                + 0.5 * std::sin(2 * std::numbers::pi * root * 1.5 * t);
            const double right = std::sin(2 * std::numbers::pi * root * 1.25 * t)
                                 + 0.5 * std::sin(2 * std::numbers::pi * root * 2 * t);
            // Peaks stay below 0.25 * 1.5 + 0.02 = 0.395, well clear of clipping.
            block[2 * i] = float(0.25 * left) + noise(random);
            block[2 * i + 1] = float(0.25 * right) + noise(random);
        }
        sf_writef_float(f, block.data(), n);
    }
    return sf_close(f) == 0 ? 0 : 1;
}
