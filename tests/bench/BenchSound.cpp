// Prints the CPU time of decoding and mixing one minute of a 44.1 kHz stereo MP3 stream,
// fed one movie frame at a time as a playing movie feeds it.

#include "engine/media/SoundPlayer.h"
#include "../unit/media/Encode.h"

#include <cstdio>
#include <ctime>

int main() {
    using namespace media;
    constexpr double kSeconds = 60, kFrameRate = 24;
    std::printf("encoding one minute of 44.1 kHz stereo MP3...\n");
    auto encoded = test::EncodeTone("libmp3lame", 44100, 2, kSeconds);
    if (encoded.packets.empty()) {
        std::printf("no MP3 encoder in this libavcodec\n");
        return 1;
    }

    // Blocks as a movie carries them: the MP3 frames of each movie frame, behind a
    // SampleCount and SeekSamples of their own.
    const int perFrame = int(44100 / kFrameRate);
    std::vector<std::vector<uint8_t>> blocks;
    size_t packet = 0;
    for (long sample = 0; packet < encoded.packets.size();) {
        std::vector<uint8_t> block = {uint8_t(perFrame & 0xFF), uint8_t(perFrame >> 8), 0, 0};
        long until = sample + perFrame;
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
    std::clock_t start = std::clock();
    for (uint32_t frame = 0; frame < blocks.size(); ++frame) {
        player.StreamBlock(0, frame, blocks[frame]);
        player.Render(out.data(), perFrame);
    }
    double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("decoded and mixed %.0f s of sound (%zu frames at %.0f fps) in %.3f s of CPU: "
                "%.2f%% of one core\n",
                kSeconds, blocks.size(), kFrameRate, cpu, 100 * cpu / kSeconds);
    return 0;
}
