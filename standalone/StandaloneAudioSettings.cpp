#include "standalone/StandaloneAudioSettings.h"

#include "processor/PluginProcessor.h"
#include "standalone/StandaloneMicrophone.h"
#include "theme/WorkspaceTheme.h"

namespace teqo
{
namespace
{
constexpr int rowStep = 76;

juce::String rateText (double rate)
{
    return juce::String (rate / 1000.0, 1) + " kHz";
}
} // namespace

StandaloneAudioSettings::StandaloneAudioSettings (juce::AudioDeviceManager& devicesToUse, std::function<bool()> canChangeNow,
                                                  std::function<void()> beforeChange)
    : devices (devicesToUse), canChange (std::move (canChangeNow)), onChange (std::move (beforeChange))
{
    setTitle ("Audio settings");

    const std::array<std::pair<juce::Label*, const char*>, 8> labels { {
        { &audioSystemLabel, "Audio system" }, { &microphoneLabel, "Microphone" }, { &inputChannelLabel, "Input channel" },
        { &playbackLabel, "Playback device" }, { &outputChannelsLabel, "Output channels" }, { &sampleRateLabel, "Sample rate" },
        { &bufferSizeLabel, "Buffer size" }, { &messageLabel, "" } } };

    for (const auto& [label, text] : labels)
    {
        label->setText (text, juce::dontSendNotification);
        label->setFont (workspaceTheme::cssFont (12.0f, 400));
        label->setColour (juce::Label::textColourId, workspaceTheme::muted);
        label->setBorderSize ({});
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    const std::array<std::pair<juce::ComboBox*, const char*>, 7> boxes { {
        { &audioSystemBox, "Audio system" }, { &microphoneBox, "Microphone" }, { &inputChannelBox, "Input channel" },
        { &playbackBox, "Playback device" }, { &outputChannelsBox, "Output channels" }, { &sampleRateBox, "Sample rate" },
        { &bufferSizeBox, "Buffer size" } } };

    for (const auto& [box, title] : boxes)
    {
        box->setTitle (title);
        addAndMakeVisible (*box);
    }

    controlPanelButton.setWantsKeyboardFocus (false);
    controlPanelButton.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (controlPanelButton);

    audioSystemBox.onChange = [this] { changeAudioSystem(); };

    microphoneBox.onChange = [this] { changeDevice (true); };
    playbackBox.onChange = [this] { changeDevice (false); };

    inputChannelBox.onChange = [this]
    {
        if (! beginChange())
            return;

        const auto id = inputChannelBox.getSelectedId();
        apply ([id] (auto& setup)
        {
            setup.useDefaultInputChannels = id == 1;
            setup.inputChannels.clear();

            if (id > 1)
                setup.inputChannels.setBit (id - 2);
        });
    };

    outputChannelsBox.onChange = [this]
    {
        if (! beginChange())
            return;

        const auto id = outputChannelsBox.getSelectedId();
        auto* device = devices.getCurrentAudioDevice();
        const auto channelCount = device != nullptr ? device->getOutputChannelNames().size() : 0;
        apply ([id, device, channelCount] (auto& setup)
        {
            setup.useDefaultOutputChannels = id == 1;
            setup.outputChannels.clear();

            if (id > 1 && device != nullptr)
            {
                const auto first = 2 * (id - 2);
                setup.outputChannels.setRange (first, juce::jmin (2, channelCount - first), true);
            }
        });
    };

    sampleRateBox.onChange = [this]
    {
        if (! beginChange())
            return;

        const auto id = sampleRateBox.getSelectedId();
        const auto rates = sampleRates;
        apply ([id, rates] (auto& setup)
        {
            if (id >= 1 && id <= rates.size())
                setup.sampleRate = rates[id - 1];
        });
    };

    bufferSizeBox.onChange = [this]
    {
        if (! beginChange())
            return;

        const auto id = bufferSizeBox.getSelectedId();
        const auto sizes = bufferSizes;
        apply ([id, sizes] (auto& setup)
        {
            if (id >= 1 && id <= sizes.size())
                setup.bufferSize = sizes[id - 1];
        });
    };

    controlPanelButton.onClick = [this] { openControlPanel(); };

    devices.addChangeListener (this);
    refresh();
}

StandaloneAudioSettings::~StandaloneAudioSettings()
{
    devices.removeChangeListener (this);
}

// The chosen device, or none for "None"; a type that cannot separate the two halves takes the
// same device for both.
void StandaloneAudioSettings::changeDevice (bool input)
{
    if (! beginChange())
        return;

    auto& box = input ? microphoneBox : playbackBox;
    const auto name = box.getSelectedId() > 1 ? box.getText() : juce::String();
    auto* type = currentType();
    const auto shared = type != nullptr && ! type->hasSeparateInputsAndOutputs();
    apply ([&] (auto& setup)
    {
        (input ? setup.inputDeviceName : setup.outputDeviceName) = name;
        (input ? setup.useDefaultInputChannels : setup.useDefaultOutputChannels) = true;

        if (shared)
            (input ? setup.outputDeviceName : setup.inputDeviceName) = name;
    });
}

bool StandaloneAudioSettings::allowed() const
{
    return canChange == nullptr || canChange();
}

bool StandaloneAudioSettings::beginChange()
{
    if (! allowed())
    {
        refresh();
        return false;
    }

    if (onChange != nullptr)
        onChange();

    return true;
}

void StandaloneAudioSettings::apply (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change)
{
    const auto old = devices.getAudioDeviceSetup();
    auto changed = old;
    change (changed);
    deviceError = devices.setAudioDeviceSetup (changed, true);

    if (deviceError.isNotEmpty())
        devices.setAudioDeviceSetup (old, true);

    refresh();
}

void StandaloneAudioSettings::changeAudioSystem()
{
    if (! beginChange())
        return;

    const auto oldType = devices.getCurrentAudioDeviceType();
    const auto oldSetup = devices.getAudioDeviceSetup();
    devices.setCurrentAudioDeviceType (audioSystemBox.getText(), true);
    deviceError = {};

    if (devices.getCurrentAudioDevice() == nullptr)
    {
        deviceError = "Unavailable device";
        devices.setCurrentAudioDeviceType (oldType, true);
        devices.setAudioDeviceSetup (oldSetup, true);
    }

    refresh();
}

void StandaloneAudioSettings::openControlPanel()
{
    if (! allowed())
        return;

    if (onChange != nullptr)
        onChange();

    auto* device = devices.getCurrentAudioDevice();

    if (device == nullptr || ! device->hasControlPanel() || ! device->showControlPanel())
        return;

    const auto last = devices.getAudioDeviceSetup();
    devices.closeAudioDevice();

    if (last.inputDeviceName.isNotEmpty() || last.outputDeviceName.isNotEmpty())
        devices.setAudioDeviceSetup (last, false);

    refresh();

    if (auto* window = getTopLevelComponent())
        window->toFront (true);
}

juce::AudioIODeviceType* StandaloneAudioSettings::currentType()
{
    const auto& types = devices.getAvailableDeviceTypes();

    for (auto* type : types)
        if (type->getTypeName() == devices.getCurrentAudioDeviceType())
            return type;

    return types.isEmpty() ? nullptr : types.getFirst();
}

void StandaloneAudioSettings::fillDevice (juce::ComboBox& box, const juce::StringArray& names, const juce::String& current)
{
    box.clear (juce::dontSendNotification);
    box.addItem ("None", 1);

    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 2);

    const auto index = names.indexOf (current);
    box.setSelectedId (current.isNotEmpty() && index >= 0 ? index + 2 : 1, juce::dontSendNotification);

    if (current.isNotEmpty() && index < 0)
        box.setText (current + " (unavailable)", juce::dontSendNotification);
}

void StandaloneAudioSettings::refresh()
{
    const auto setup = devices.getAudioDeviceSetup();

    audioSystemBox.clear (juce::dontSendNotification);
    const auto& types = devices.getAvailableDeviceTypes(); // creates and scans the types once

    for (int i = 0; i < types.size(); ++i)
        if (auto* type = types.getUnchecked (i); type != nullptr && type->getTypeName().isNotEmpty())
            audioSystemBox.addItem (type->getTypeName(), i + 1);

    audioSystemBox.setText (devices.getCurrentAudioDeviceType(), juce::dontSendNotification);

    auto* type = currentType();
    fillDevice (microphoneBox, type != nullptr ? type->getDeviceNames (true) : juce::StringArray(), setup.inputDeviceName);
    fillDevice (playbackBox, type != nullptr ? type->getDeviceNames (false) : juce::StringArray(), setup.outputDeviceName);

    for (auto* box : { &inputChannelBox, &outputChannelsBox, &sampleRateBox, &bufferSizeBox })
        box->clear (juce::dontSendNotification);

    inputChannelBox.addItem ("Default channels", 1);
    outputChannelsBox.addItem ("Default channels", 1);
    sampleRates.clearQuick();
    bufferSizes.clearQuick();

    if (auto* device = devices.getCurrentAudioDevice())
    {
        const auto inputs = device->getInputChannelNames();

        for (int i = 0; i < inputs.size(); ++i)
            inputChannelBox.addItem (inputs[i], i + 2);

        const auto outputs = device->getOutputChannelNames();

        for (int p = 0; 2 * p < outputs.size(); ++p)
        {
            const auto text = 2 * p + 1 < outputs.size() ? outputs[2 * p] + " + " + outputs[2 * p + 1] : outputs[2 * p];

            if (text.isNotEmpty())
                outputChannelsBox.addItem (text, p + 2);
        }

        sampleRates = device->getAvailableSampleRates();
        bufferSizes = device->getAvailableBufferSizes();
        const auto currentRate = device->getCurrentSampleRate();
        const auto currentSize = device->getCurrentBufferSizeSamples();

        if (! sampleRates.contains (currentRate))
            sampleRates.add (currentRate);

        if (! bufferSizes.contains (currentSize))
            bufferSizes.add (currentSize);

        for (int k = 0; k < sampleRates.size(); ++k)
            sampleRateBox.addItem (rateText (sampleRates[k]), k + 1);

        for (int k = 0; k < bufferSizes.size(); ++k)
            bufferSizeBox.addItem (juce::String (bufferSizes[k]) + " samples", k + 1);

        sampleRateBox.setSelectedId (sampleRates.indexOf (currentRate) + 1, juce::dontSendNotification);
        bufferSizeBox.setSelectedId (bufferSizes.indexOf (currentSize) + 1, juce::dontSendNotification);
    }

    const auto lowestInput = setup.inputChannels.findNextSetBit (0);
    inputChannelBox.setSelectedId (setup.useDefaultInputChannels || lowestInput < 0 ? 1 : lowestInput + 2, juce::dontSendNotification);
    const auto lowestOutput = setup.outputChannels.findNextSetBit (0);
    outputChannelsBox.setSelectedId (setup.useDefaultOutputChannels ? 1 : lowestOutput < 0 ? 2 : lowestOutput / 2 + 2,
                                     juce::dontSendNotification);

    refreshAvailability();
    resized();
}

void StandaloneAudioSettings::refreshAvailability()
{
    const auto may = allowed();
    auto* device = devices.getCurrentAudioDevice();

    for (auto* box : { &audioSystemBox, &microphoneBox, &inputChannelBox, &playbackBox, &outputChannelsBox, &sampleRateBox, &bufferSizeBox })
        box->setEnabled (may && box->getNumItems() > 1);

    controlPanelButton.setEnabled (may);

    if (may)
    {
        inputChannelBox.setEnabled (inputChannelBox.isEnabled() && device != nullptr && ! device->getActiveInputChannels().isZero());
        outputChannelsBox.setEnabled (outputChannelsBox.isEnabled() && device != nullptr && ! device->getActiveOutputChannels().isZero());
    }

    const auto text = ! may                       ? notAllowedMessage
                    : deviceError.isNotEmpty()    ? refusedMessage
                    : device != nullptr           ? monitoringMessage
                                                  : noDeviceMessage;
    messageLabel.setText (text, juce::dontSendNotification);
    messageLabel.setColour (juce::Label::textColourId, deviceError.isNotEmpty() ? workspaceTheme::accent : workspaceTheme::muted);
}

void StandaloneAudioSettings::resized()
{
    const auto w = getWidth();
    const auto twoTypes = devices.getAvailableDeviceTypes().size() >= 2;
    audioSystemLabel.setVisible (twoTypes);
    audioSystemBox.setVisible (twoTypes);
    auto b = 0;

    if (twoTypes)
    {
        audioSystemLabel.setBounds (0, 0, w, 20);
        audioSystemBox.setBounds (0, 25, w, 36);
        b = rowStep;
    }

    microphoneLabel.setBounds (0, b, w, 20);
    microphoneBox.setBounds (0, b + 25, w, 36);
    inputChannelLabel.setBounds (0, b + 76, w, 20);
    inputChannelBox.setBounds (0, b + 101, w, 36);
    playbackLabel.setBounds (0, b + 152, w, 20);
    playbackBox.setBounds (0, b + 177, w, 36);
    outputChannelsLabel.setBounds (0, b + 228, w, 20);
    outputChannelsBox.setBounds (0, b + 253, w, 36);
    const auto c = (w - 12) / 2;
    sampleRateLabel.setBounds (0, b + 304, c, 20);
    sampleRateBox.setBounds (0, b + 329, c, 36);
    bufferSizeLabel.setBounds (c + 12, b + 304, w - c - 12, 20);
    bufferSizeBox.setBounds (c + 12, b + 329, w - c - 12, 36);
    messageLabel.setBounds (0, b + 384, w, 40);
    controlPanelButton.setBounds (0, b + 437, w, 36);
    auto* device = devices.getCurrentAudioDevice();
    controlPanelButton.setVisible (device != nullptr && device->hasControlPanel());
}

void StandaloneAudioSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

std::unique_ptr<StandaloneAudioSettings> createStandaloneAudioSettings (juce::AudioProcessor& processor, std::function<bool()> canChange)
{
    auto* owner = dynamic_cast<AudioPluginAudioProcessor*> (&processor);
    auto* host = standaloneAudioHost();

    if (owner == nullptr || host == nullptr || ! host->holds (*owner))
        return {};

    const juce::WeakReference<AudioPluginAudioProcessor> weak (owner);
    return std::make_unique<StandaloneAudioSettings> (host->devices(), std::move (canChange), [weak]
    {
        if (auto* target = weak.get())
            target->setStandaloneMonitoring (false);
    });
}
} // namespace teqo
