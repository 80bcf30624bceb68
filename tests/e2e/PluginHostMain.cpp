// The plug-in host of the end-to-end run: loads the built VST3 bundle, runs it on the JACK
// server with a transport of its own, shows its editor in a window the driver finds by name,
// and answers the driver's commands, one a line, read from a FIFO:
//   play | stop | rewind          the host's transport
//   record-output <file>          the host's output (its first channel) while it plays, into a WAV file
//   stop-output                   the end of that file
//   blend <0..1>                  the plug-in's "Blend" parameter
//   save <file>                   the plug-in's state into a project file
//   load <file>                   a fresh instance of the plug-in, given that project file's state
// Every command answers on standard output with "done <command>" or "failed <command>: <why>".
// SIGTERM closes the editor and unloads the plug-in, then the host ends with status 0.
//   teqo_e2e_host <TEQO.vst3> <control FIFO>
//
// The plug-in shows its web view through the framework's helper program that it writes from its
// own bundle and runs as a child: this host is an ordinary application and serves no web engine.

#include "utilities/AtomicFile.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double hostTempo = 120.0;
constexpr auto windowTitle = "TEQO host";

std::atomic<bool> terminationRequested { false };

extern "C" void onTermination (int)
{
    terminationRequested.store (true);
}

// Each answer starts a line of its own: the plug-in writes to the same output, and what it left
// without an end of line (the alert sound's bell, when a click meets a modal dialog) would
// otherwise begin the answer's line, which the driver then never finds.
void answer (const juce::String& line)
{
    std::printf ("\n%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

//==============================================================================
// The audio: the input's first channel into every channel of the plug-in, the host's own play
// head, the plug-in's output to the device and, on request, to a WAV file.
class HostAudio final : public juce::AudioIODeviceCallback, public juce::AudioPlayHead
{
public:
    // Message thread, with the callback removed from the device.
    void setPlugin (juce::AudioPluginInstance* instance)
    {
        plugin = instance;

        if (plugin != nullptr)
            plugin->setPlayHead (this);
    }

    // Any thread.
    void setPlaying (bool shouldPlay) { playing.store (shouldPlay); }
    void rewind() { rewindRequested.store (true); }

    // Message thread: the output from the next block on goes to the file.
    juce::Result startOutputRecording (const juce::File& file)
    {
        stopOutputRecording();
        file.deleteFile();

        auto stream = file.createOutputStream();

        if (stream == nullptr)
            return juce::Result::fail ("The file " + file.getFullPathName() + " cannot be written.");

        juce::WavAudioFormat wav;
        auto* writer = wav.createWriterFor (stream.get(), currentRate.load(), 1, 24, {}, 0);

        if (writer == nullptr)
            return juce::Result::fail ("No WAV writer for " + file.getFullPathName() + ".");

        stream.release();
        writerThread.startThread();
        outputWriter = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer, writerThread, 1 << 18);
        activeWriter.store (outputWriter.get());
        return juce::Result::ok();
    }

    // Message thread: finishes the file once the audio thread has let go of the writer.
    void stopOutputRecording()
    {
        activeWriter.store (nullptr);

        while (writerUsers.load() != 0)
            std::this_thread::yield();

        outputWriter.reset();
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto samples = blockPosition.load();
        const auto rate = currentRate.load();
        info.setIsPlaying (blockPlaying.load());
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / rate);
        info.setBpm (hostTempo);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition ((double) samples / rate * hostTempo / 60.0);
        info.setPpqPositionOfLastBarStart (0.0);
        return info;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        currentRate.store (device->getCurrentSampleRate());
        const auto blockSize = device->getCurrentBufferSizeSamples();

        if (plugin != nullptr)
        {
            plugin->setRateAndBufferSizeDetails (device->getCurrentSampleRate(), blockSize);
            plugin->prepareToPlay (device->getCurrentSampleRate(), blockSize);
        }

        const auto channels = plugin != nullptr ? juce::jmax (2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()) : 2;
        buffer.setSize (channels, blockSize);
    }

    void audioDeviceStopped() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        if (plugin == nullptr || numSamples > buffer.getNumSamples())
        {
            for (int channel = 0; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);

            return;
        }

        if (rewindRequested.exchange (false))
            position = 0;

        const auto isPlaying = playing.load();
        blockPlaying.store (isPlaying);
        blockPosition.store (position);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            if (numInputs > 0 && inputs[0] != nullptr)
                buffer.copyFrom (channel, 0, inputs[0], numSamples);
            else
                buffer.clear (channel, 0, numSamples);
        }

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);

        // What the host renders while its transport plays; the plug-in's input monitoring while
        // it stands still is no part of the recording.
        writerUsers.fetch_add (1);

        if (auto* writer = activeWriter.load(); writer != nullptr && isPlaying)
            writer->write (block.getArrayOfReadPointers(), numSamples);

        writerUsers.fetch_sub (1);

        for (int channel = 0; channel < numOutputs; ++channel)
            juce::FloatVectorOperations::copy (outputs[channel], block.getReadPointer (juce::jmin (channel, block.getNumChannels() - 1)), numSamples);

        if (isPlaying)
            position += numSamples;
    }

private:
    juce::AudioPluginInstance* plugin = nullptr;
    juce::AudioBuffer<float> buffer;
    std::int64_t position = 0;
    std::atomic<bool> playing { false }, rewindRequested { false }, blockPlaying { false };
    std::atomic<std::int64_t> blockPosition { 0 };
    std::atomic<double> currentRate { 48000.0 };

    juce::TimeSliceThread writerThread { "host output writer" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> outputWriter;
    std::atomic<juce::AudioFormatWriter::ThreadedWriter*> activeWriter { nullptr };
    std::atomic<int> writerUsers { 0 };
};

//==============================================================================
// The driver's lines from the FIFO, handed to the message thread one by one.
class CommandReader final : private juce::Thread
{
public:
    CommandReader (const juce::File& fifoToRead, std::function<void (juce::String)> handlerToUse)
        : juce::Thread ("host commands"), fifo (fifoToRead), handler (std::move (handlerToUse))
    {
        startThread();
    }

    ~CommandReader() override { stopThread (2000); }

private:
    juce::File fifo;
    std::function<void (juce::String)> handler;

    void run() override
    {
        // Opened for writing too, so that it never reads an end of file between two writers.
        const auto descriptor = ::open (fifo.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);

        if (descriptor < 0)
        {
            answer ("failed commands: " + fifo.getFullPathName() + " cannot be opened");
            return;
        }

        juce::String pending;

        while (! threadShouldExit())
        {
            pollfd request { descriptor, POLLIN, 0 };

            if (::poll (&request, 1, 100) <= 0)
                continue;

            char bytes[512];
            const auto count = ::read (descriptor, bytes, sizeof (bytes));

            if (count <= 0)
                continue;

            pending += juce::String::fromUTF8 (bytes, (int) count);

            for (auto end = pending.indexOfChar ('\n'); end >= 0; end = pending.indexOfChar ('\n'))
            {
                const auto line = pending.substring (0, end).trim();
                pending = pending.substring (end + 1);

                if (line.isNotEmpty())
                    juce::MessageManager::callAsync ([call = handler, line] { call (line); });
            }
        }

        ::close (descriptor);
    }
};

//==============================================================================
class PluginHost final : private juce::Timer
{
public:
    PluginHost (const juce::File& bundleToLoad, const juce::File& fifo)
        : bundle (bundleToLoad), commands (fifo, [this] (juce::String line) { handle (line); })
    {
        // The run's JACK server, the phrase client as input and output, as the standalone run sets it.
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioInputDeviceName", "e2e-phrase");
        setup.setAttribute ("audioOutputDeviceName", "e2e-phrase");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        setup.setAttribute ("audioDeviceBufferSize", 512);
        setup.setAttribute ("audioDeviceInChans", "1");
        setup.setAttribute ("audioDeviceOutChans", "1");
        const auto error = devices.initialise (1, 1, &setup, false);

        if (error.isNotEmpty() || devices.getCurrentAudioDevice() == nullptr)
            answer ("failed audio: " + (error.isNotEmpty() ? error : juce::String ("no JACK device")));

        if (const auto loaded = loadFreshInstance ({}); loaded.failed())
            answer ("failed load: " + loaded.getErrorMessage());

        startTimer (50);
    }

    ~PluginHost() override
    {
        stopTimer();
        closeInstance();
    }

private:
    class EditorWindow final : public juce::DocumentWindow
    {
    public:
        explicit EditorWindow (juce::AudioProcessorEditor& editor)
            : juce::DocumentWindow (windowTitle, juce::Colours::black, 0, true)
        {
            setUsingNativeTitleBar (true);
            setContentNonOwned (&editor, true);
            setTopLeftPosition (40, 40);
            setVisible (true);
        }
    };

    juce::File bundle;
    juce::VST3PluginFormat format;
    juce::AudioDeviceManager devices;
    HostAudio audio;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<EditorWindow> window;
    CommandReader commands;

    void timerCallback() override
    {
        if (terminationRequested.load())
        {
            stopTimer();
            juce::JUCEApplicationBase::quit();
        }
    }

    // Message thread: the editor closed, the audio stopped, the plug-in unloaded.
    void closeInstance()
    {
        audio.stopOutputRecording();
        window.reset();
        editor.reset();
        devices.removeAudioCallback (&audio);
        audio.setPlugin (nullptr);
        plugin.reset();
    }

    // Message thread: a new instance of the bundle's plug-in, given the state when there is one,
    // playing and showing its editor in place of the one before.
    juce::Result loadFreshInstance (const juce::MemoryBlock& state)
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, bundle.getFullPathName());

        if (descriptions.isEmpty())
            return juce::Result::fail ("No plug-in found in " + bundle.getFullPathName() + ".");

        // Made before the old instance goes, so that the bundle's module stays loaded: the old
        // instance's last event-loop callbacks still run its code after it is deleted.
        juce::String error;
        auto fresh = format.createInstanceFromDescription (*descriptions.getFirst(), 48000.0, 512, error);

        if (fresh == nullptr)
            return juce::Result::fail ("The plug-in did not load: " + error);

        if (state.getSize() > 0)
            fresh->setStateInformation (state.getData(), (int) state.getSize());

        closeInstance();
        plugin = std::move (fresh);
        audio.setPlugin (plugin.get());
        devices.addAudioCallback (&audio);

        editor.reset (plugin->createEditorIfNeeded());

        if (editor == nullptr)
            return juce::Result::fail ("The plug-in has no editor.");

        window = std::make_unique<EditorWindow> (*editor);
        return juce::Result::ok();
    }

    void handle (const juce::String& line)
    {
        const auto command = line.upToFirstOccurrenceOf (" ", false, false);
        const auto argument = line.fromFirstOccurrenceOf (" ", false, false).trim();
        auto outcome = juce::Result::ok();

        if (command == "play")
            audio.setPlaying (true);
        else if (command == "stop")
            audio.setPlaying (false);
        else if (command == "rewind")
            audio.rewind();
        else if (command == "record-output")
            outcome = audio.startOutputRecording (juce::File (argument));
        else if (command == "stop-output")
            audio.stopOutputRecording();
        else if (command == "blend")
            outcome = setParameter ("Blend", (float) argument.getDoubleValue());
        else if (command == "save")
            outcome = saveProject (juce::File (argument));
        else if (command == "load")
            outcome = loadProject (juce::File (argument));
        else
            outcome = juce::Result::fail ("unknown command");

        answer ((outcome.wasOk() ? "done " : "failed ") + line + (outcome.wasOk() ? juce::String() : ": " + outcome.getErrorMessage()));
    }

    juce::Result setParameter (const juce::String& name, float value)
    {
        if (plugin != nullptr)
            for (auto* parameter : plugin->getParameters())
                if (parameter->getName (64) == name)
                {
                    parameter->setValueNotifyingHost (value);
                    return juce::Result::ok();
                }

        return juce::Result::fail ("no parameter " + name);
    }

    juce::Result saveProject (const juce::File& file)
    {
        if (plugin == nullptr)
            return juce::Result::fail ("no plug-in");

        juce::MemoryBlock state;
        plugin->getStateInformation (state);

        if (state.isEmpty())
            return juce::Result::fail ("the plug-in gave an empty state");

        return teqo::writeFileAtomically (file, state);
    }

    juce::Result loadProject (const juce::File& file)
    {
        juce::MemoryBlock state;

        if (! file.loadFileAsData (state) || state.isEmpty())
            return juce::Result::fail ("the project " + file.getFullPathName() + " cannot be read");

        return loadFreshInstance (state);
    }
};

//==============================================================================
class HostApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return windowTitle; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto arguments = getCommandLineParameterArray();

        if (arguments.size() != 2)
        {
            std::fputs ("usage: teqo_e2e_host <TEQO.vst3> <control FIFO>\n", stderr);
            setApplicationReturnValue (2);
            quit();
            return;
        }

        struct sigaction action {};
        action.sa_handler = onTermination;
        ::sigaction (SIGTERM, &action, nullptr);

        host = std::make_unique<PluginHost> (juce::File (arguments[0]), juce::File (arguments[1]));
    }

    void shutdown() override
    {
        host.reset();
        answer ("ended");
    }

    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<PluginHost> host;
};
juce::JUCEApplicationBase* createHostApplication()
{
    return new HostApplication();
}
} // namespace

// The core library's framework is built for the plug-in's standalone wrapper, whose application
// macro leaves out the main function: this is it.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createHostApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
