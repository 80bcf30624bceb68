#include "editor/RecordControlsGroup.h"

#include "processor/PluginProcessor.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
constexpr int switchHeight = 34;
constexpr int switchGap = 6;

// Not a worker, not ARA-bound, and the program or the plug-in wrapper is known.
bool modeApplies (const AudioPluginAudioProcessor& processor)
{
    return ! processor.isWorker() && ! processor.isClipWorker() && ! processor.isBoundToARA()
        && processor.wrapperType != juce::AudioProcessor::wrapperType_Undefined;
}

bool replacementStaged (AudioPluginAudioProcessor& processor)
{
    return workspaceJson::isObject (processor.workspace.replacement());
}

// Tells the host that state outside the parameters changed.
void reportRecordModeChange (AudioPluginAudioProcessor& processor)
{
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void describe (juce::Component& component, const juce::String& text)
{
    if (component.getDescription() != text)
        component.setDescription (text);
}
} // namespace

RecordControlsGroup::RecordControlsGroup (RecordControlsHost& owner) : host (owner)
{
    auto& processor = host.recordProcessor();
    recordButton = std::make_unique<NativeRecordButton> (processor.isBoundToARA() ? "Capture" : "Record");
    addAndMakeVisible (*recordButton);
    addChildComponent (overdubSwitch);
    addChildComponent (monitorSwitch);

    monitorSwitch.setTitle ("Monitor microphone");
    monitorSwitch.setTooltip (recordControlsText::monitorTooltip);
    monitorSwitch.onClick = [this] { host.requestStandaloneMonitoring (monitorSwitch.getToggleState(), false); };
    overdubSwitch.onClick = [this] { overdubClicked(); };

    syncRecordMode();

    recordButton->onModeMenu = [this] { openRecordModeMenu(); };
    recordButton->onClick = [this] { recordAction(); };
}

RecordControlsGroup::~RecordControlsGroup() = default;

void RecordControlsGroup::resized()
{
    auto& processor = host.recordProcessor();

    if (! host.hasWorkspaceHost())
    {
        // The older grid: one cell for the record button alone.
        recordButton->setBounds (getLocalBounds().withTrimmedLeft (20).withTrimmedRight (9).withTrimmedTop (51).withTrimmedBottom (24));
        syncRecordMode();
        return;
    }

    const auto width = getWidth();
    auto height = getHeight();

    if (processor.isStandaloneMainProcessor())
    {
        const auto strip = juce::jmin (height, switchHeight);
        monitorSwitch.setBounds (0, height - strip, width, strip);
        height -= strip;
    }

    if (modeApplies (processor))
    {
        const auto strip = juce::jmin (height, switchHeight);
        overdubSwitch.setBounds (0, height - strip, width, strip);
        height -= strip;
        height -= juce::jmin (height, switchGap);
    }

    recordButton->setBounds (0, 0, width, height);
    syncRecordMode();
}

void RecordControlsGroup::syncRecordMode()
{
    auto& processor = host.recordProcessor();
    const auto staged = replacementStaged (processor);
    const auto microphone = processor.microphoneRequestPending.load();
    const auto pending = processor.recordRequested.load();
    const auto armed = processor.captureArmed.load();
    const auto overdub = processor.recordOverExistingClips.load();

    overdubSwitch.setVisible (modeApplies (processor));
    overdubSwitch.setToggleState (overdub, juce::dontSendNotification);
    overdubSwitch.setEnabled (! processor.recordData.load() && ! microphone && ! pending && ! armed && ! staged);
    describe (overdubSwitch, overdub ? recordControlsText::overdubOn : recordControlsText::overdubOff);

    const auto standalone = processor.isStandaloneMainProcessor();
    const auto bluetooth = processor.monitorRouteBlocked.load();
    const auto starting = standalone && processor.standaloneMonitoringRequested.load();
    const auto on = standalone && processor.monitorEnabled.load() && ! bluetooth;

    monitorSwitch.setVisible (standalone);
    monitorSwitch.setToggleState (on || starting, juce::dontSendNotification);

    if (const juce::String caption = starting ? "Starting..." : "Monitor"; monitorSwitch.getButtonText() != caption)
        monitorSwitch.setButtonText (caption);

    monitorSwitch.setEnabled (on || starting || (! microphone && ! pending && ! armed && ! staged));
    describe (monitorSwitch, bluetooth ? recordControlsText::monitorBluetooth
                                   : on      ? recordControlsText::monitorOn
                                   : starting ? recordControlsText::monitorStarting
                                              : recordControlsText::monitorOff);
    monitorSwitch.setTooltip (bluetooth ? recordControlsText::monitorBluetooth : recordControlsText::monitorTooltip);
}

void RecordControlsGroup::recordAction()
{
    auto& processor = host.recordProcessor();

    if (! host.signedInWithProcessorAccount() || processor.isBoundToARA() || replacementStaged (processor))
        return;

    if (processor.recordData.load() || processor.captureArmed.load())
    {
        host.handleWorkspaceCommand ("stop");
        return;
    }

    if (inStandaloneProgram (processor.wrapperType))
    {
        host.requestStandaloneRecording (false);
        return;
    }

    processor.rememberLocalClip();

    if (! processor.recordRequested.load() && ! processor.recordData.load() && ! processor.prepareCaptureBuffer())
        return;

    // An armed capture that has not started yet: a second press disarms it.
    if (processor.recordRequested.load())
    {
        host.resetRecordUi();
        return;
    }

    processor.recordRequested.store (true);
    recordButton->setArmed (true);
    host.setArmedUiState();
}

bool RecordControlsGroup::modeChangeAllowed()
{
    auto& processor = host.recordProcessor();
    return modeApplies (processor) && ! processor.recordData.load() && ! processor.microphoneRequestPending.load()
        && ! processor.recordRequested.load() && ! processor.captureArmed.load();
}

std::optional<MenuModel> RecordControlsGroup::recordModeMenu()
{
    auto& processor = host.recordProcessor();

    if (! modeApplies (processor))
        return std::nullopt;

    const auto enabled = modeChangeAllowed();
    const auto overdub = processor.recordOverExistingClips.load();
    return MenuModel { { MenuModel::item (1, "Record until next clip", enabled, ! overdub),
                         MenuModel::item (2, "Overdub", enabled, overdub) } };
}

void RecordControlsGroup::openRecordModeMenu()
{
    const auto menu = recordModeMenu();

    if (! menu.has_value())
        return;

    host.showMenu (*menu, *recordButton, [guard = host.guard()] (int result)
    {
        auto* owner = guard();

        if (owner == nullptr || (result != 1 && result != 2))
            return;

        if (auto* group = owner->ownRecordGroup(); group != nullptr && group->modeChangeAllowed())
        {
            group->storeRecordMode (result == 2);
            group->syncRecordMode();
        }
    });
}

void RecordControlsGroup::storeRecordMode (bool overdub)
{
    auto& processor = host.recordProcessor();
    processor.recordOverExistingClips.exchange (overdub);
    reportRecordModeChange (processor);
}

void RecordControlsGroup::overdubClicked()
{
    // A change that is not allowed now snaps the switch back to the stored mode.
    if (modeChangeAllowed())
        storeRecordMode (overdubSwitch.getToggleState());

    syncRecordMode();
}
} // namespace teqo
