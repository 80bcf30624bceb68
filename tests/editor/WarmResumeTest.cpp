#include "editor/WarmResume.h"

#include <gtest/gtest.h>

namespace
{
namespace resume = teqo::warmResume;

resume::KeyInput plainKey()
{
    resume::KeyInput input;
    input.clipId = "clip-1";
    input.recipe = R"({"voice": "Alto", "resultPath": "/take.wav"})";
    input.source = "/take.wav";
    input.jobGeneration = 4;
    input.captureGeneration = 2;
    return input;
}

TEST (WarmResumeKey, IsOneLineOfJsonInItsFixedOrder)
{
    EXPECT_EQ (resume::key (plainKey()),
               R"({"clip": "clip-1", "recipe": "{\"voice\": \"Alto\", \"resultPath\": \"/take.wav\"}", "source": "/take.wav", )"
               R"("jobGeneration": 4, "captureGeneration": 2, "stage": 0, "processing": false, "recording": false, )"
               R"("armed": false, "microphone": false})");

    auto ara = plainKey();
    ara.araBound = true;
    ara.sourceSamples = 441000;
    ara.sourceRate = 44100.0;
    ara.sourceStart = 1.5;
    ara.resultJob = "job-1";
    ara.resultAvailable = true;
    ara.resultSamples = 441000;
    ara.presentation = juce::JSON::parse (R"({"view": "discover", "panelOpen": true, "other": 1})");

    EXPECT_EQ (resume::key (ara),
               R"({"clip": "clip-1", "recipe": "{\"voice\": \"Alto\"}", "sourceSamples": 441000, "sourceRate": 44100.0, )"
               R"("sourceStart": 1.5, "resultJob": "job-1", "resultAvailable": true, "resultSamples": 441000, )"
               R"("setup": {"view": "discover", "query": null, "selectedTags": null, "sort": null, "libraryPage": null, )"
               R"("panelOpen": true, "pendingVoice": null, "wizard": null}, "stage": 0, "processing": false, )"
               R"("recording": false, "armed": false, "microphone": false})");
}

TEST (WarmResumeKey, ChangesWithEveryStateFlag)
{
    const auto unchanged = resume::key (plainKey());
    EXPECT_EQ (resume::key (plainKey()), unchanged);

    const std::pair<const char*, std::function<void (resume::KeyInput&)>> changes[] {
        { "stage", [] (resume::KeyInput& k) { k.stage = 6; } },
        { "processing", [] (resume::KeyInput& k) { k.processing = true; } },
        { "recording", [] (resume::KeyInput& k) { k.recording = true; } },
        { "armed", [] (resume::KeyInput& k) { k.armed = true; } },
        { "microphone", [] (resume::KeyInput& k) { k.microphone = true; } },
        { "clip", [] (resume::KeyInput& k) { k.clipId = "clip-2"; } },
        { "recipe", [] (resume::KeyInput& k) { k.recipe = R"({"voice": "Tenor"})"; } },
        { "source", [] (resume::KeyInput& k) { k.source = "/other.wav"; } },
        { "job generation", [] (resume::KeyInput& k) { ++k.jobGeneration; } },
        { "capture generation", [] (resume::KeyInput& k) { ++k.captureGeneration; } },
    };

    for (const auto& [name, change] : changes)
    {
        auto input = plainKey();
        change (input);
        EXPECT_NE (resume::key (input), unchanged) << name;
    }
}

TEST (WarmResume, ParksOnlyAPresentedReusableOpenPageOfTheProcessorsAccount)
{
    const resume::ParkInput parkable { true, "tok", "tok", true, true, true, false, false };
    EXPECT_TRUE (resume::shouldPark (parkable));

    const std::pair<const char*, std::function<void (resume::ParkInput&)>> refusals[] {
        { "signed out", [] (resume::ParkInput& p) { p.signedIn = false; } },
        { "no token", [] (resume::ParkInput& p) { p.editorToken = p.processorToken = {}; } },
        { "another account", [] (resume::ParkInput& p) { p.processorToken = "other"; } },
        { "not presented", [] (resume::ParkInput& p) { p.presented = false; } },
        { "no editor reuse", [] (resume::ParkInput& p) { p.pageReusesEditor = false; } },
        { "workspace not open", [] (resume::ParkInput& p) { p.workspaceOpen = false; } },
        { "audio import", [] (resume::ParkInput& p) { p.importInProgress = true; } },
        { "reference transfer", [] (resume::ParkInput& p) { p.referenceTransferInProgress = true; } },
    };

    for (const auto& [name, change] : refusals)
    {
        auto input = parkable;
        change (input);
        EXPECT_FALSE (resume::shouldPark (input)) << name;
    }
}

TEST (WarmResume, ReclaimsOnlyForTheSameAccountAndLoadedState)
{
    const resume::ReclaimInput same { true, "tok", "tok", true, "tok", "bob", "bob", 3, 3 };
    EXPECT_TRUE (resume::shouldReclaim (same));

    const std::pair<const char*, std::function<void (resume::ReclaimInput&)>> refusals[] {
        { "signed out", [] (resume::ReclaimInput& r) { r.signedIn = false; } },
        { "processor's token differs", [] (resume::ReclaimInput& r) { r.processorToken = "new"; } },
        { "nothing parked", [] (resume::ReclaimInput& r) { r.hostParked = false; } },
        { "parked under another token", [] (resume::ReclaimInput& r) { r.parkedToken = "old"; } },
        { "parked under another name", [] (resume::ReclaimInput& r) { r.parkedAccountName = "alice"; } },
        { "a state load between", [] (resume::ReclaimInput& r) { r.processorStateGeneration = 4; } },
    };

    for (const auto& [name, change] : refusals)
    {
        auto input = same;
        change (input);
        EXPECT_FALSE (resume::shouldReclaim (input)) << name;
    }

    const auto noCheckout = juce::JSON::parse (R"({"width": 975})");
    EXPECT_TRUE (resume::presentationSurvives (true, "key", "key", noCheckout));
    EXPECT_FALSE (resume::presentationSurvives (false, "key", "key", noCheckout));
    EXPECT_FALSE (resume::presentationSurvives (true, "key", "other key", noCheckout));
    EXPECT_FALSE (resume::presentationSurvives (true, "key", "key", juce::JSON::parse (R"({"checkout": "https://pay"})")));
}

TEST (WarmResume, ThePresentationCarriesTheCheckoutOnlyWhileThePaymentPageShows)
{
    resume::Presentation presentation { 975, 825, "A notice.", true, juce::JSON::parse (R"({"open": false})"), "price_1", std::nullopt, "bob" };
    EXPECT_EQ (juce::JSON::toString (resume::presentationObject (presentation), true),
               R"({"width": 975, "height": 825, "notice": "A notice.", "premium": true, "drawer": {"open": false}, "pendingPlan": "price_1", )"
               R"("account": "bob"})");

    presentation.checkout = "https://pay";
    EXPECT_EQ (resume::presentationObject (presentation)["checkout"].toString(), "https://pay");
}

TEST (WarmResume, NoticesOfAMomentThatPassedAreNotShownAgain)
{
    const std::pair<juce::var, const char*> cases[] {
        { "Audio import was interrupted. Drop the file again.", "Audio import was interrupted. Drop the file again." },
        { "Your TEQO page opened in your browser.", "" },
        { "File is too long. Choose audio of 90 seconds or less.", "" },
        { "Live tuning is off over Bluetooth. Use wired headphones or an audio interface to hear yourself.", "" },
        { juce::var(), "" },
    };

    for (const auto& [notice, restored] : cases)
        EXPECT_EQ (resume::restoredNotice (notice), restored) << notice.toString();
}

TEST (WarmResume, TheRestoredSizeStaysWithinItsLimits)
{
    EXPECT_EQ (resume::restoredSize (juce::JSON::parse (R"({"width": 3000, "height": 100})"), 975, 825, 752),
               std::make_optional (std::pair { 2400, 752 }));
    EXPECT_EQ (resume::restoredSize (juce::JSON::parse (R"({"width": 100, "height": 5000})"), 975, 825, 832),
               std::make_optional (std::pair { 829, 1800 }));
    EXPECT_EQ (resume::restoredSize (juce::JSON::parse ("{}"), 975, 905, 832), std::make_optional (std::pair { 975, 905 }));
    EXPECT_EQ (resume::restoredSize (juce::var(), 975, 905, 832), std::nullopt);
}
} // namespace
