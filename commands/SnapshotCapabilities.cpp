// The capability flags of the state object: what this build and this processor offer the page.

#include "commands/WorkspaceSnapshotKeys.h"

#include <map>
#include <string_view>

namespace teqo::snapshot
{
namespace
{
// When a flag holds; a numbered flag is a version the page compares.
enum class Rule
{
    always,
    number,
    notStandalone,
    standalone,
    standaloneOutsideAra,
    outsideStandaloneOrInAra,
    standaloneMain,
    multiClipCapture,
    clipViewVisible,
    drawer
};

struct Flag
{
    Rule rule = Rule::always;
    int number = 0;
};

const std::map<std::string_view, Flag>& flags()
{
    static const std::map<std::string_view, Flag> table {
        { "nativeVocalPreview", {} },
        { "nativeVocalPreviewRecipes", { Rule::number, 2 } },
        { "nativeVocalPreviewPlayback", {} },
        { "nativeVocalPreviewDaw", { Rule::notStandalone } },
        { "nativeProcessingQuality", { Rule::number, 1 } },
        { "nativeClone", {} },
        { "nativeCloneVersion", { Rule::number, 5 } },
        { "nativeCloneLocalReference", {} },
        { "nativeOctaveBalance", {} },
        { "nativeVocalPlacement", {} },
        { "nativeModelReference", {} },
        { "nativeChoir", {} },
        { "nativeChoirParts", {} },
        { "nativeChoirOctaveLimit", { Rule::number, 2 } },
        { "nativeChoirPanLayout", { Rule::number, 2 } },
        { "nativeChoirOutsideIn", {} },
        { "nativeChoirArc", {} },
        { "nativeStackArc", {} },
        { "nativeChoirDoublingPrice", { Rule::number, 2 } },
        { "nativeGroupTakePrice", { Rule::number, 2 } },
        { "nativeDoublesStereoWidth", {} },
        { "nativeDoublesMaxTakes", { Rule::number, 8 } },
        { "nativeSourceCleanup", {} },
        { "nativeCleanOnly", {} },
        { "nativeVocalEnhance", {} },
        { "nativeProcessingAccess", {} },
        { "nativeVocalStack", {} },
        { "nativeChoirMaker", {} },
        { "nativeGroup", {} },
        { "nativeTourSpotlight", {} },
        { "nativeDiroviZoda", {} },
        { "nativeAccountLive", {} },
        { "nativeCreditReceipts", {} },
        { "nativeDiroviZodaEnrollment", {} },
        { "nativeDiroviZodaActivation", {} },
        { "nativeStandaloneTransport", { Rule::standaloneMain } },
        { "nativeTimelineVisible", { Rule::clipViewVisible } },
        { "nativeAccountTransactions", {} },
        { "nativeSupport", {} },
        { "nativeAccountProfile", {} },
        { "nativeReleasePreviews", {} },
        { "nativeAccountRefresh", {} },
        { "nativeAudioRecovery", {} },
        { "nativeAccountConnections", {} },
        { "nativePrivateVoices", {} },
        { "nativeFooterAnnouncements", {} },
        { "nativeMicrophoneSettings", { Rule::standalone } },
        { "nativeJobHistory", {} },
        { "nativeHistoryClipSetup", {} },
        { "nativeJobExport", {} },
        { "nativeHistoryDownloads", { Rule::notStandalone } },
        { "nativeJobDrag", { Rule::notStandalone } },
        { "nativeJobAudition", { Rule::standaloneOutsideAra } },
        { "nativeClipPlayback", { Rule::standaloneOutsideAra } },
        { "nativeMicrophoneCapture", { Rule::standaloneOutsideAra } },
        { "nativeMasterVolume", {} },
        { "nativeLibraryPreviewRouting", { Rule::outsideStandaloneOrInAra } },
        { "nativeClipBlend", {} },
        { "nativeResultPortraitCache", {} },
        { "nativeReferenceRecording", { Rule::standaloneOutsideAra } },
        { "nativeUndo", {} },
        { "nativeTimelineDelete", { Rule::multiClipCapture } },
        { "nativeUpdatesAvailable", {} },
        { "nativeDrawer", { Rule::drawer } },
        { "nativeAudioImportPreservesSetup", { Rule::standaloneOutsideAra } },
    };
    return table;
}

juce::var valueOf (const Flag& flag, const Context& context)
{
    const auto& roles = context.roles;

    switch (flag.rule)
    {
        case Rule::always: return true;
        case Rule::number: return flag.number;
        case Rule::notStandalone: return ! roles.standalone;
        case Rule::standalone: return roles.standalone;
        case Rule::standaloneOutsideAra: return roles.standalone && ! roles.araBound;
        case Rule::outsideStandaloneOrInAra: return ! (roles.standalone && ! roles.araBound);
        case Rule::standaloneMain: return roles.standaloneMain();
        case Rule::multiClipCapture: return roles.multiClipCapture();
        case Rule::clipViewVisible: return context.editor.clipViewVisible();
        case Rule::drawer:
        {
            juce::DynamicObject::Ptr drawer (new juce::DynamicObject());
            drawer->setProperty ("supported", true);
            drawer->setProperty ("open", context.editor.drawerVisible());
            return juce::var (drawer.get());
        }
    }

    return {};
}
} // namespace

void addCapabilities (KeyWriter& keys, const Context& context, std::initializer_list<const char*> names)
{
    const auto& table = flags();

    for (const auto* name : names)
    {
        const auto found = table.find (name);
        jassert (found != table.end());

        if (found != table.end())
            keys.set (name, valueOf (found->second, context));
    }
}
} // namespace teqo::snapshot
