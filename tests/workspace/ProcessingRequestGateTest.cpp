#include "tests/workspace/ProcessingGateFakes.h"
#include "tests/workspace/WorkspaceTestValues.h"
#include "workspace/ProcessingRequestGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace teqo::test
{
namespace
{
class ProcessingGate : public ::testing::Test
{
protected:
    void request (bool confirmed = false) { requestWorkspaceProcessing (editor, 0, confirmed); }

    // A loaded result that differs from the recipe, so that a run would replace it.
    void loadOtherResult()
    {
        processor.processedResult = true;
        processor.state.setResultSettings (json (R"({"voice": "Aria"})"));
    }

    FakeGateEditor editor;
    FakeGateProcessor& processor = editor.processor;
    PluginWorkspaceState& state = processor.state;
};

TEST_F (ProcessingGate, WithoutAResultTheActionFiresAtOnce)
{
    request();

    EXPECT_EQ (editor.actions, 1);
    EXPECT_EQ (processor.playbackStops, 1);
    EXPECT_EQ (processor.localClipsRemembered, 1);
    EXPECT_EQ (processor.limitRefreshes, 1);
    EXPECT_TRUE (state.replacement().isVoid());
    EXPECT_EQ (editor.statusText, "");
    EXPECT_TRUE (editor.publishes.empty());
}

TEST_F (ProcessingGate, AResultThatMatchesTheRecipeLeavesEverythingAlone)
{
    processor.processedResult = true;
    processor.transposeValue = 2.0;
    state.setResultSettings (json (R"({"voice": "Nova", "transpose": 2, "timing": 0})"));

    request();

    EXPECT_EQ (editor.actions, 0);
    EXPECT_EQ (processor.localClipsRemembered, 0);
    EXPECT_EQ (processor.limitRefreshes, 0);
    EXPECT_TRUE (state.replacement().isVoid());

    // Bound to ARA, a result that does not cover the whole region is no match.
    processor.boundToAra = true;
    request();
    EXPECT_EQ (editor.actions, 0) << "a result to replace asks first";
    EXPECT_FALSE (state.replacement().isVoid());
}

TEST_F (ProcessingGate, AResultToReplaceIsConfirmedFirst)
{
    loadOtherResult();
    request();

    EXPECT_EQ (editor.actions, 0);
    const auto prompt = state.replacement();
    ASSERT_FALSE (prompt.isVoid());
    EXPECT_EQ (prompt["kind"].toString(), "process");
    EXPECT_EQ (state.pendingClip(), "");
    EXPECT_EQ (state.pendingFile(), juce::File());
    const auto details = state.pendingDetails();
    EXPECT_EQ (keysOf (details), (std::vector<std::string> { "signature", "scenario" }));
    EXPECT_EQ (details["signature"].toString(), workspaceProcessSignature (processor));
    EXPECT_EQ (details["scenario"], juce::var (0));

    // The page is already asking: a second request changes nothing.
    request();
    EXPECT_EQ (editor.actions, 0);
    EXPECT_EQ (state.replacement()["id"], prompt["id"]);

    request (true);
    EXPECT_EQ (editor.actions, 1);
    EXPECT_EQ (state.replacement()["id"], prompt["id"]) << "the command handler clears the prompt, not the gate";
}

TEST_F (ProcessingGate, TheScenarioTravelsThroughThePrompt)
{
    loadOtherResult();
    requestWorkspaceProcessing (editor, 3, false);
    EXPECT_EQ (state.pendingDetails()["scenario"], juce::var (3));
}

//==============================================================================
struct SignatureChange
{
    const char* name;
    std::function<void (FakeGateProcessor&)> change;
    bool altersSignature = true;
};

std::ostream& operator<< (std::ostream& stream, const SignatureChange& change)
{
    return stream << change.name;
}

class ProcessSignature : public ProcessingGate, public ::testing::WithParamInterface<SignatureChange>
{
};

TEST_P (ProcessSignature, EveryChangeARunDependsOnAltersIt)
{
    processor.standaloneMain = GetParam().name != std::string ("TuningOutsideTheStandaloneProgram");
    loadOtherResult();
    request();
    const auto stored = state.pendingDetails()["signature"].toString();
    ASSERT_TRUE (stored.isNotEmpty());
    ASSERT_EQ (workspaceProcessSignature (processor), stored);

    GetParam().change (processor);
    EXPECT_EQ (workspaceProcessSignature (processor) != stored, GetParam().altersSignature);
}

INSTANTIATE_TEST_SUITE_P (
    Changes,
    ProcessSignature,
    ::testing::Values (
        SignatureChange { "Voice", [] (auto& p) { p.voiceName = "Aria"; } },
        SignatureChange { "ModelReference", [] (auto& p) { p.state.setModelReference (validModelReference()); } },
        SignatureChange { "Choir", [] (auto& p) { p.state.setChoir (validChoir()); } },
        SignatureChange { "HarmonyStack", [] (auto& p) { p.state.setHarmonyStack (validHarmonyStack()); } },
        SignatureChange { "Cleanup", [] (auto& p) { p.state.setCleanup (validCleanup()); } },
        SignatureChange { "SourceCleanup", [] (auto& p) { p.state.setSourceCleanup (validSourceCleanup(), false); } },
        SignatureChange { "ProcessingMode", [] (auto& p) { p.state.setProcessingMode ("enhance"); } },
        SignatureChange { "Quality", [] (auto& p) { p.state.setProcessingQuality (validQualitySelection()); } },
        SignatureChange { "Group", [] (auto& p) { p.state.setGroup (validGroup()); } },
        SignatureChange { "Clone", [] (auto& p) { p.state.setClone (validClone()); } },
        SignatureChange { "Transpose", [] (auto& p) { p.transposeValue = 1.0; } },
        SignatureChange { "Timing", [] (auto& p) { p.timingValue = 0.5; } },
        SignatureChange { "Result", [] (auto& p) { p.state.setResultSettings (json (R"({"voice": "Nova"})")); } },
        SignatureChange { "ResultFile", [] (auto& p) { p.resultPath = "/results/new.wav"; } },
        SignatureChange { "SourceTuning", [] (auto& p) { p.tuning = SourceTuningSettings::normalised (0.5, 2, "maj"); } },
        SignatureChange { "SourceStart", [] (auto& p) { p.sourceStart = 1.5; } },
        SignatureChange { "SourceRange", [] (auto& p) { p.range.second -= 4410; } },
        SignatureChange { "TuningOutsideTheStandaloneProgram",
                          [] (auto& p)
                          {
                              p.tuning = SourceTuningSettings::normalised (0.5, 2, "maj");
                              p.sourceStart = 1.5;
                          },
                          false }),
    [] (const auto& changeCase) { return std::string (changeCase.param.name); });

//==============================================================================
TEST_F (ProcessingGate, LengthHasAThousandthOfASecondOfSlack)
{
    processor.limitSeconds = 30;

    processor.setClipSeconds (30.0005);
    request();
    EXPECT_EQ (editor.actions, 1);
    EXPECT_EQ (editor.statusText, "");

    processor.setClipSeconds (30.01);
    request();
    EXPECT_EQ (editor.actions, 1);
    EXPECT_EQ (editor.statusText, "30 seconds max. Use a shorter recording.");
    EXPECT_EQ (editor.publishes, std::vector<bool> { true });
    EXPECT_EQ (processor.localClipsRemembered, 1) << "a refused length records no clip";
}

TEST_F (ProcessingGate, LimitsOfNothingAndOfNoLength)
{
    struct Case
    {
        int limit;
        double seconds;
        double rate;
        const char* message;
    };

    for (auto [limit, seconds, rate, message] : { Case { 0, 5.0, 44100.0, "New processing disabled. Use a shorter recording." },
                                                  Case { -1, 3600.0, 44100.0, "" },
                                                  Case { 90, 5.0, 0.0, "90 seconds max. Use a shorter recording." } })
    {
        FakeGateEditor fresh;
        fresh.processor.limitSeconds = limit;
        fresh.processor.setClipSeconds (seconds);
        fresh.processor.rate = rate;
        requestWorkspaceProcessing (fresh, 0, false);

        EXPECT_EQ (fresh.statusText, juce::String (message)) << limit;
        EXPECT_EQ (fresh.actions, juce::String (message).isEmpty() ? 1 : 0) << limit;
    }
}

TEST_F (ProcessingGate, QualityIsCheckedBeforeLength)
{
    state.setProcessingQuality (validQualitySelection());
    processor.setClipSeconds (600.0);
    request();

    EXPECT_EQ (editor.statusText, "High Quality access or pricing changed. Review the quality setting.");
    EXPECT_TRUE (editor.publishes.empty());
    EXPECT_EQ (editor.actions, 0);
}

//==============================================================================
struct CloneCase
{
    const char* name;
    std::function<void (FakeGateProcessor&)> setUp;
    const char* message;
    int cps;
};

std::ostream& operator<< (std::ostream& stream, const CloneCase& cloneCase)
{
    return stream << cloneCase.name;
}

class CloneGate : public ProcessingGate, public ::testing::WithParamInterface<CloneCase>
{
};

constexpr auto doublesOfFour = R"({"mode": "doubles", "count": 4, "takes_per_singer": 1, "seed": 1, "timing_ms": 20,
    "pitch_cents": 5, "breath_reduction_db": 0, "deess_db": 0, "performance_version": 2, "rate_revision": 7})";

TEST_P (CloneGate, AccessTranspositionAndPrice)
{
    state.setClone (validClone());
    GetParam().setUp (processor);
    request();

    const juce::String message (GetParam().message);
    EXPECT_EQ (editor.statusText, message);
    EXPECT_EQ (editor.actions, message.isEmpty() ? 1 : 0);
    EXPECT_EQ (processor.cps, GetParam().cps);
    EXPECT_EQ (editor.referenceRequests.size(), message.isEmpty() ? 1u : 0u);
    EXPECT_TRUE (editor.publishes.empty());
}

constexpr auto noAccess = "Your account does not have access to Clone.";
constexpr auto noPitch = "Clone pitch adjustment is unavailable on this connection. Reset pitch to continue.";
constexpr auto newPrice = "The processing price changed. Review the new price.";

INSTANTIATE_TEST_SUITE_P (
    Refusals,
    CloneGate,
    ::testing::Values (
        CloneCase { "Granted", [] (auto&) {}, "", 20 },
        CloneCase { "NotGranted", [] (auto& p) { p.clone.granted = false; }, noAccess, -7 },
        CloneCase { "NoRateRevision", [] (auto& p) { p.clone.rateRevision = 0; }, noAccess, -7 },
        CloneCase { "BeyondTwelveSemitones", [] (auto& p) { p.transposeValue = 13.0; }, noPitch, -7 },
        CloneCase { "DownBeyondTwelveSemitones", [] (auto& p) { p.transposeValue = -12.5; }, noPitch, -7 },
        CloneCase { "TwentyFourUnderTheNewerVersion",
                    [] (auto& p)
                    {
                        p.transposeValue = 24.0;
                        p.clone.transposeLimit = 24;
                    },
                    "", 20 },
        CloneCase { "TransposedWithoutTransposition",
                    [] (auto& p)
                    {
                        p.transposeValue = 2.0;
                        p.clone.transposeSupported = false;
                    },
                    noPitch, -7 },
        CloneCase { "UntransposedWithoutTransposition", [] (auto& p) { p.clone.transposeSupported = false; }, "", 20 },
        CloneCase { "DoublesAtTheQuotedRevision",
                    [] (auto& p)
                    {
                        p.state.setGroup (json (doublesOfFour));
                        p.clone.stackQuotes = json (R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 7}})");
                    },
                    "", 85 },
        CloneCase { "DoublesAtAStaleRevision",
                    [] (auto& p)
                    {
                        p.state.setGroup (json (doublesOfFour));
                        p.clone.stackQuotes = json (R"({"doubles": {"enabled": true, "credits_per_second": 5, "revision": 8}})");
                    },
                    newPrice, -7 }),
    [] (const auto& cloneCase) { return std::string (cloneCase.param.name); });

TEST_F (ProcessingGate, AMissingCloneReferenceIsUploadedAndTheGateRunsAgain)
{
    state.setClone (validClone());
    editor.referenceReady = false;
    request();

    EXPECT_EQ (editor.actions, 0);
    EXPECT_EQ (processor.playbackStops, 0);
    ASSERT_TRUE (editor.pendingUpload != nullptr);
    EXPECT_EQ (jsonText (editor.referenceRequests.at (0)), jsonText (state.getClone()));

    // The upload ended; the continuation repeats the whole gate, which now finds the reference.
    editor.referenceReady = true;
    auto continuation = std::move (editor.pendingUpload);
    continuation (editor);
    EXPECT_EQ (editor.actions, 1);
    EXPECT_EQ (editor.referenceRequests.size(), 2u);

    // Nor does the repeat pass a gate that now says no.
    editor.referenceReady = false;
    request();
    processor.processing = true;
    editor.pendingUpload (editor);
    EXPECT_EQ (editor.actions, 1);
}

//==============================================================================
struct SilentStop
{
    const char* name;
    std::function<void (FakeGateEditor&)> change;
};

std::ostream& operator<< (std::ostream& stream, const SilentStop& stop)
{
    return stream << stop.name;
}

class SilentStops : public ProcessingGate, public ::testing::WithParamInterface<SilentStop>
{
};

// A clone recipe without access: any request that got past the readiness checks would say so.
TEST_P (SilentStops, EndTheRequestWithoutAWordOrAChange)
{
    state.setClone (validClone());
    processor.clone.granted = false;
    loadOtherResult();
    GetParam().change (editor);

    request();

    EXPECT_EQ (editor.actions, 0);
    EXPECT_EQ (editor.statusText, "");
    EXPECT_TRUE (editor.publishes.empty());
    EXPECT_TRUE (editor.referenceRequests.empty());
    EXPECT_EQ (processor.cps, -7);
    EXPECT_EQ (processor.localClipsRemembered, 0);
    EXPECT_EQ (processor.limitRefreshes, 0);
    EXPECT_EQ (processor.playbackStops, 0);
    EXPECT_TRUE (state.replacement().isVoid());
}

INSTANTIATE_TEST_SUITE_P (
    Readiness,
    SilentStops,
    ::testing::Values (
        SilentStop { "AraEditorLinkRefused", [] (auto& e) { e.processor.araSessionOpens = false; } },
        SilentStop { "SignedOut", [] (auto& e) { e.isSignedIn = false; } },
        SilentStop { "NoToken", [] (auto& e) { e.token = {}; e.processor.account = {}; } },
        SilentStop { "AnotherAccount", [] (auto& e) { e.processor.account = "other"; } },
        SilentStop { "ServiceUnavailable", [] (auto& e) { e.processor.available = false; } },
        SilentStop { "JobRunning", [] (auto& e) { e.processor.processing = true; } },
        SilentStop { "Capturing", [] (auto& e) { e.processor.capturing = true; } },
        SilentStop { "TakeStarting", [] (auto& e) { e.processor.recordStarting = true; } },
        SilentStop { "AraSourceSyncing",
                     [] (auto& e)
                     {
                         e.processor.boundToAra = true;
                         e.processor.syncing = true;
                     } },
        SilentStop { "Armed", [] (auto& e) { e.processor.armed = true; } },
        SilentStop { "RecordRequested", [] (auto& e) { e.processor.recordRequested = true; } },
        SilentStop { "EmptySourceRange", [] (auto& e) { e.processor.range = { 441, 441 }; } },
        SilentStop { "NoVoice", [] (auto& e) { e.processor.voiceName = {}; } },
        SilentStop { "TuningNotReady", [] (auto& e) { e.processor.tuningReady = false; } }),
    [] (const auto& stopCase) { return std::string (stopCase.param.name); });

TEST_F (ProcessingGate, SyncingCountsOnlyWhenBoundToAra)
{
    processor.syncing = true;
    request();
    EXPECT_EQ (editor.actions, 1);
}
} // namespace
} // namespace teqo::test
