// Prints the CPU time of decoding and mixing one minute of a 44.1 kHz stereo MP3 stream
// (128 kbit/s),
// fed one movie frame at a time as a playing movie feeds it.

#include "../unit/media/Encode.h"
#include "engine/media/SoundPlayer.h"

#include <cmath>
#include <cstdio>
#include <ctime>

int main() {
    using namespace media;
    constexpr double kSeconds = 60, kFrameRate = 24;
    std::printf("encoding one minute of 44.1 kHz stereo MP3...\n");
    // A tone under loud noise: every band of every MP3 frame carries data.
    auto encoded = test::EncodeTone("libmp3lame", 44100, 2, kSeconds, 440, 8000, 16000);
    if (encoded.packets.empty()) {
        std::printf("no MP3 encoder in this libavcodec\n");
        return 1;
    }

    // Blocks as a movie carries them: the MP3 frames of each movie frame, behind a
    // SampleCount and SeekSamples of their own.
    const int perFrame = int(44100 / kFrameRate);
    std::vector<std::vector<uint8_t>> blocks;
    size_t packet = 0;
    for (long sample = 0, frame = 1; packet < encoded.packets.size(); ++frame) {
        std::vector<uint8_t> block = {uint8_t(perFrame & 0xFF), uint8_t(perFrame >> 8), 0, 0};
        const long until = frame * perFrame;
        while (packet < encoded.packets.size() && sample < until) {
            const auto& p = encoded.packets[packet++];
            block.insert(block.end(), p.begin(), p.end());
            sample += encoded.frameSize;
        }
        blocks.push_back(std::move(block));
    }

    SoundPlayer player(kFrameRate, SoundPlayer::Output::None);
    swf::SoundStreamHead head;
    head.format = kMp3;
    head.rate = 3;
    head.is16Bit = head.stereo = true;
    head.samplesPerFrame = uint16_t(perFrame);
    player.StreamHead(0, head);
    // A second channel of the mixer playing all along, as an event sound would.
    swf::DefineSound tone;
    tone.id = 1;
    tone.rate = 3;
    tone.is16Bit = true;
    tone.data.assign(44100 * 2, 0x10);
    player.DefineSound(tone);
    swf::SoundInfo loop;
    loop.loopCount = 1000;
    player.StartSound(1, loop);

    std::vector<int16_t> out(2 * perFrame);
    double sumSquares = 0;
    std::clock_t start = std::clock();
    for (uint32_t frame = 0; frame < blocks.size(); ++frame) {
        player.StreamBlock(0, frame, blocks[frame]);
        player.Render(out.data(), perFrame);
        for (int16_t v : out) // keeps the work observable, and checks it
            sumSquares += double(v) * v;
    }
    double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("output RMS %.0f\n", std::sqrt(sumSquares / double(blocks.size() * out.size())));
    if (sumSquares == 0) {
        std::printf("the stream decoded to silence\n");
        return 1;
    }
    std::printf("decoded and mixed %.0f s of sound (%zu frames at %.0f fps) in %.3f s of CPU: "
                "%.2f%% of one core\n",
                kSeconds, blocks.size(), kFrameRate, cpu, 100 * cpu / kSeconds);
    return 0;
}
