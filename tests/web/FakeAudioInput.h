#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <map>
#include <vector>
#include <thread>

namespace teqo::test
{
// An input device that calls back from its own thread with generated input: it delivers a set
// number of frames as fast as it can, then idles. It can lose its input channel 0.
class FakeInputDevice final : public juce::AudioIODevice
{
public:
    using Generator = std::function<float (juce::int64 frame, int channel)>;

    FakeInputDevice (int inputChannels, const juce::Array<double>& rates)
        : juce::AudioIODevice ("Fake input", "Fake"), inputCount (inputChannels), availableRates (rates)
    {
    }

    ~FakeInputDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out" }; }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < inputCount; ++i)
            names.add ("In " + juce::String (i + 1));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override { return availableRates; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger&, double sampleRate, int) override
    {
        activeInputs = inputs;
        activeInputs.setRange (inputCount, 64, false);
        rate = sampleRate;
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || running)
            return;

        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
        running = true;
        thread = std::thread ([this] { run(); });
    }

    void stop() override
    {
        if (! running)
            return;

        running = false;
        thread.join();
        std::exchange (callback, nullptr)->audioDeviceStopped();
    }

    bool isPlaying() override { return running; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 1; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Set before frames are delivered; read by the device's thread.
    Generator generator = [] (juce::int64, int) { return 0.1f; };
    std::atomic<juce::int64> framesToDeliver { 0 };
    std::atomic<bool> loseChannelZero { false };
    std::atomic<juce::int64> delivered { 0 };

    static constexpr int blockSize = 480;

private:
    void run()
    {
        juce::AudioBuffer<float> input (std::max (1, inputCount), blockSize);
        juce::AudioBuffer<float> output (1, blockSize);

        while (running)
        {
            const auto done = delivered.load();
            const auto frames = static_cast<int> (std::min<juce::int64> (blockSize, framesToDeliver - done));

            if (frames <= 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                continue;
            }

            for (int channel = 0; channel < inputCount; ++channel)
                for (int i = 0; i < frames; ++i)
                    input.setSample (channel, i, generator (done + i, channel));

            const float* inputs[8] {};
            for (int channel = 0; channel < std::min (inputCount, 8); ++channel)
                inputs[channel] = input.getReadPointer (channel);
            if (loseChannelZero)
                inputs[0] = nullptr;

            callback->audioDeviceIOCallbackWithContext (inputs, inputCount, output.getArrayOfWritePointers(), 1, frames, {});
            delivered = done + frames;
        }
    }

    const int inputCount;
    const juce::Array<double> availableRates;
    juce::BigInteger activeInputs;
    double rate = 48000.0;
    bool opened = false;
    std::atomic<bool> running { false };
    juce::AudioIODeviceCallback* callback = nullptr;
    std::thread thread;
};

// A device type with one fake input device; the last device made stays reachable for the test.
class FakeInputDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit FakeInputDeviceType (int inputChannels, juce::Array<double> rates = { 7999.0, 8000.0, 44100.0, 48000.0, 96000.0, 384000.0, 384001.0 })
        : juce::AudioIODeviceType ("Fake"), inputCount (inputChannels), availableRates (std::move (rates))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Fake input" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        lastDevice = new FakeInputDevice (inputCount, availableRates);
        return lastDevice;
    }

    FakeInputDevice* lastDevice = nullptr;

private:
    const int inputCount;
    const juce::Array<double> availableRates;
};

// A device manager running the fake input device at a rate.
struct FakeInputManager
{
    explicit FakeInputManager (double rate, int inputChannels = 1) : inputCount (inputChannels)
    {
        auto type = std::make_unique<FakeInputDeviceType> (inputChannels);
        deviceType = type.get();
        manager.addAudioDeviceType (std::move (type));
        manager.setCurrentAudioDeviceType ("Fake", true);
        setRate (rate);
    }

    // Reopens the device at another rate, as a user's settings change would.
    void setRate (double rate)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = "Fake input";
        setup.sampleRate = rate;
        setup.bufferSize = FakeInputDevice::blockSize;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setRange (0, inputCount, true);
        setup.outputChannels = 1;
        error = manager.setAudioDeviceSetup (setup, true);
        jassert (error.isEmpty());
    }

    FakeInputDevice& device() { return *deviceType->lastDevice; }

    const int inputCount;
    juce::AudioDeviceManager manager;
    FakeInputDeviceType* deviceType = nullptr;
    juce::String error;
};

// A device of a scripted table: no audio thread, just the channels, rates and refusal the
// table gives it.
class FakeTableDevice final : public juce::AudioIODevice
{
public:
    struct Spec
    {
        juce::String name;
        int inputs = 0;
        int outputs = 2;
        juce::Array<double> rates { 48000.0 };
        bool refuses = false; // open() fails
        double reportedRate = 0.0; // when set, the rate the open device reports whatever was asked
        bool controlPanel = false;
    };

    FakeTableDevice (Spec specToUse, const juce::String& kind) : juce::AudioIODevice (specToUse.name, kind), spec (std::move (specToUse)) {}
    ~FakeTableDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return channelNames ("Out ", spec.outputs); }
    juce::StringArray getInputChannelNames() override { return channelNames ("In ", spec.inputs); }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double sampleRate, int) override
    {
        if (spec.refuses)
            return "The device refused to open.";

        activeInputs = inputs;
        activeInputs.setRange (spec.inputs, 256, false);
        activeOutputs = outputs;
        activeOutputs.setRange (spec.outputs, 256, false);
        rate = sampleRate > 0.0 ? sampleRate : spec.rates.getFirst();
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr && callback == nullptr)
        {
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }

    void stop() override
    {
        if (auto* last = std::exchange (callback, nullptr))
            last->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return spec.reportedRate > 0.0 ? spec.reportedRate : rate; }
    int getCurrentBitDepth() override { return 32; }
    bool hasControlPanel() const override { return spec.controlPanel; }
    bool showControlPanel() override { ++controlPanelShows; return spec.controlPanel; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    const Spec spec;
    int controlPanelShows = 0;

private:
    static juce::StringArray channelNames (const juce::String& prefix, int count)
    {
        juce::StringArray names;
        for (int i = 0; i < count; ++i)
            names.add (prefix + juce::String (i + 1));
        return names;
    }

    juce::BigInteger activeInputs, activeOutputs;
    double rate = 0.0;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// A device type of any name over a table of devices with separate inputs and outputs; a
// device without inputs is listed only as an output and the other way round.
class FakeTableDeviceType final : public juce::AudioIODeviceType
{
public:
    FakeTableDeviceType (const juce::String& kind, std::vector<FakeTableDevice::Spec> devicesToList)
        : juce::AudioIODeviceType (kind), specs (std::move (devicesToList)) {}

    void scanForDevices() override {}

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::StringArray names;
        for (const auto& spec : specs)
            if ((wantInputNames ? spec.inputs : spec.outputs) > 0)
                names.add (spec.name);
        return names;
    }

    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? defaultInput : defaultOutput; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        if (device == nullptr)
            return -1;
        return getDeviceNames (asInput).indexOf (asInput ? inputName (device) : outputName (device));
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // The device carries the channels of both halves under the output's name when there is one.
        FakeTableDevice::Spec made;
        made.name = outputName.isNotEmpty() ? outputName : inputName;
        made.outputs = 0;

        for (const auto& spec : specs)
        {
            if (spec.name == outputName)
            {
                made.outputs = spec.outputs;
                made.rates = spec.rates;
                made.reportedRate = spec.reportedRate;
                made.controlPanel = spec.controlPanel;
                made.refuses = made.refuses || spec.refuses;
            }

            if (spec.name == inputName)
            {
                made.inputs = spec.inputs;
                made.refuses = made.refuses || spec.refuses;
            }
        }

        auto* device = new FakeTableDevice (made, getTypeName());
        halves[device] = { inputName, outputName };
        return device;
    }

    std::vector<FakeTableDevice::Spec> specs;
    int defaultInput = 0;
    int defaultOutput = 0;

private:
    juce::String inputName (juce::AudioIODevice* device) const
    {
        const auto found = halves.find (device);
        return found != halves.end() ? found->second.first : juce::String();
    }

    juce::String outputName (juce::AudioIODevice* device) const
    {
        const auto found = halves.find (device);
        return found != halves.end() ? found->second.second : juce::String();
    }

    std::map<juce::AudioIODevice*, std::pair<juce::String, juce::String>> halves;
};

// Opens these devices by name (empty: none) with their default channels, as the user's choice;
// the framework's error text, empty on success.
inline juce::String openDevices (juce::AudioDeviceManager& manager, const juce::String& input, const juce::String& output)
{
    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = input;
    setup.outputDeviceName = output;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    return manager.setAudioDeviceSetup (setup, true);
}
} // namespace teqo::test
