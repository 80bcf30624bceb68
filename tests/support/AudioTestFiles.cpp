#include "tests/support/AudioTestFiles.h"

#include <cmath>
#include <memory>

namespace teqo::test
{
juce::AudioBuffer<float> makeBuffer (int channels, int frames, const std::function<float (int, int)>& value)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int channel = 0; channel < channels; ++channel)
        for (int frame = 0; frame < frames; ++frame)
            buffer.setSample (channel, frame, value (channel, frame));

    return buffer;
}

juce::AudioBuffer<float> testSignal (int channels, int frames, float peak)
{
    return makeBuffer (channels, frames, [peak] (int channel, int frame)
    {
        const auto step = ((frame * 37 + channel * 11) % 101) - 50;  // -50..50
        return std::round (peak * static_cast<float> (step) / 50.0f * 32768.0f) / 32768.0f;
    });
}

juce::MemoryBlock encodeAudio (const juce::String& format, const juce::AudioBuffer<float>& buffer,
                               double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> codec;

    if (format == "wav")
        codec = std::make_unique<juce::WavAudioFormat>();
    else if (format == "aiff")
        codec = std::make_unique<juce::AiffAudioFormat>();
    else
        codec = std::make_unique<juce::FlacAudioFormat>();

    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    // 32 bits make the WAV writer write floating point.
    std::unique_ptr<juce::AudioFormatWriter> writer (codec->createWriterFor (stream, sampleRate,
        static_cast<unsigned int> (buffer.getNumChannels()), bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        return {};

    writer.reset();
    return bytes;
}

juce::MemoryBlock rawPcmWav (int channels, double sampleRate, int bitsPerSample,
                             juce::int64 announcedFrames, juce::int64 storedFrames)
{
    const auto frameBytes = static_cast<juce::uint32> (channels * bitsPerSample / 8);
    const auto dataBytes = static_cast<juce::uint32> (announcedFrames * frameBytes);
    const auto rate = static_cast<juce::uint32> (sampleRate);

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (static_cast<short> (channels));
    out.writeInt (static_cast<int> (rate));
    out.writeInt (static_cast<int> (rate * frameBytes));
    out.writeShort (static_cast<short> (frameBytes));
    out.writeShort (static_cast<short> (bitsPerSample));
    out.write ("data", 4);
    out.writeInt (static_cast<int> (dataBytes));
    // 8-bit samples are unsigned: 128 is silence.
    out.writeRepeatedByte (bitsPerSample == 8 ? 128 : 0, static_cast<std::size_t> (storedFrames * frameBytes));
    return out.getMemoryBlock();
}
} // namespace teqo::test
