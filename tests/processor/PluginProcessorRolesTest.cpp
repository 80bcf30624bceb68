#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

struct ProcessorRoleCase
{
    const char* name;
    Wrapper wrapper;
    bool worker;
    bool clipWorker;
    bool standaloneClipWorker;
    bool boundToAra;

    bool expectMain;
    bool expectStandaloneMain;
    bool expectStandaloneClipWorker;
    const char* expectName;
    float expectGlobalTuning;
};

void PrintTo (const ProcessorRoleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProcessorRoles : public testing::TestWithParam<ProcessorRoleCase>
{
};

TEST_P (ProcessorRoles, AnswerTheRoleQueriesAndRunOnlyTheirTimers)
{
    const auto& c = GetParam();
    auto processor = teqo::test::makeProcessor (c.wrapper, c.worker);
    teqo::test::SimulatedDocumentController document;

    if (c.clipWorker)
        processor->markClipWorker();
    if (c.standaloneClipWorker)
        processor->markStandaloneClipWorker();
    if (c.boundToAra)
    {
        ASSERT_TRUE (processor->bindToARA (document));
    }

    EXPECT_EQ (processor->wrapperType, c.wrapper);
    EXPECT_EQ (processor->isWorker(), c.worker);
    EXPECT_EQ (processor->isClipWorker(), c.clipWorker);
    EXPECT_EQ (processor->isBoundToARA(), c.boundToAra);
    EXPECT_EQ (processor->isMainProcessor(), c.expectMain);
    EXPECT_EQ (processor->isStandaloneMainProcessor(), c.expectStandaloneMain);
    EXPECT_EQ (processor->isStandaloneClipWorker(), c.expectStandaloneClipWorker);
    EXPECT_EQ (processor->getName(), juce::String (c.expectName));
    EXPECT_FLOAT_EQ (processor->sourceTuning.standaloneGlobalTuning, c.expectGlobalTuning);
    EXPECT_FLOAT_EQ (processor->monitorTuningAmount.load(), c.expectGlobalTuning);

    // No processor runs a policy timer while there is no policy work. Only processors that are
    // not workers have the capture-service timer, which waits until a take needs it.
    EXPECT_FALSE (processor->isPolicyTimerRunning());
    EXPECT_EQ (processor->policyTimerPeriod(), 0);
    EXPECT_FALSE (processor->isCaptureServiceRunning());
    processor->startCaptureService();
    processor->captureArmed = true;
    EXPECT_EQ (processor->captureServicePeriod(), c.worker ? 0 : 10);
}

INSTANTIATE_TEST_SUITE_P (
    Kinds, ProcessorRoles,
    testing::Values (
        ProcessorRoleCase { "StandaloneMain", Wrapper::wrapperType_Standalone, false, false, false, false, true, true, false, "getTEQO", 0.5f },
        ProcessorRoleCase { "Vst3Main", Wrapper::wrapperType_VST3, false, false, false, false, true, false, false, "TEQO", 0.0f },
        ProcessorRoleCase { "Vst3BoundToAra", Wrapper::wrapperType_VST3, false, false, false, true, false, false, false, "TEQO", 0.0f },
        ProcessorRoleCase { "StandaloneWorker", Wrapper::wrapperType_Standalone, true, false, false, false, false, false, false, "getTEQO", 0.0f },
        ProcessorRoleCase { "StandaloneClipWorker", Wrapper::wrapperType_Standalone, true, true, true, false, false, false, true, "getTEQO", 0.0f },
        ProcessorRoleCase { "PluginClipWorker", Wrapper::wrapperType_VST3, true, true, false, false, false, false, false, "TEQO", 0.0f },
        ProcessorRoleCase { "NoWrapper", Wrapper::wrapperType_Undefined, false, false, false, false, false, false, false, "TEQO", 0.0f }),
    [] (const testing::TestParamInfo<ProcessorRoleCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (ProcessorRoles, TheFactoryMakesAMainInstanceForEveryWrapper)
{
    for (const auto wrapper : { Wrapper::wrapperType_VST3, Wrapper::wrapperType_Standalone })
    {
        auto processor = teqo::test::makeMainThroughFactory (wrapper);
        ASSERT_NE (processor, nullptr);
        EXPECT_TRUE (processor->isMainProcessor());
        EXPECT_EQ (processor->isStandaloneMainProcessor(), wrapper == Wrapper::wrapperType_Standalone);
    }
}

TEST (ProcessorRoles, AWorkerIsNamedAfterTheDeliverableItRunsIn)
{
    // The timeline and the synchroniser make workers outside any wrapper: their wrapper type
    // is Undefined, while the deliverable's wrapper stays announced for the whole process.
    const std::vector<std::pair<Wrapper, const char*>> cases {
        { Wrapper::wrapperType_Standalone, "getTEQO" },
        { Wrapper::wrapperType_VST3, "TEQO" },
    };

    for (const auto& [deliverable, expectName] : cases)
    {
        auto worker = teqo::test::makeProcessor (Wrapper::wrapperType_Undefined, true);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = deliverable;
        const auto name = worker->getName();
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = Wrapper::wrapperType_Undefined;

        EXPECT_EQ (worker->wrapperType, Wrapper::wrapperType_Undefined);
        EXPECT_EQ (name, juce::String (expectName));
    }
}

TEST (ProcessorRoles, AraBindingHappensOnceAndSwitchesTheSourceToTheHost)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    teqo::test::SimulatedDocumentController document, otherDocument;

    EXPECT_TRUE (processor->isMainProcessor());
    EXPECT_TRUE (processor->streamCaptureEnabled.load());
    EXPECT_FALSE (processor->sourceSyncing.load());

    ASSERT_TRUE (processor->bindToARA (document));
    EXPECT_EQ (processor->getDocumentController(), &document);
    EXPECT_TRUE (processor->sourceSyncing.load());
    EXPECT_FALSE (processor->streamCaptureEnabled.load());
    EXPECT_FALSE (processor->isMainProcessor());

    processor->sourceSyncing = false;
    EXPECT_FALSE (processor->bindToARA (otherDocument));
    EXPECT_EQ (processor->getDocumentController(), &document);
    EXPECT_FALSE (processor->sourceSyncing.load()) << "a refused binding must not announce itself";
}

TEST (ProcessorRoles, RolesFollowTheLiveFlags)
{
    auto processor = teqo::test::makeProcessor (Wrapper::wrapperType_Standalone, true);
    EXPECT_FALSE (processor->isStandaloneClipWorker());

    // The job hand-over's flag only counts on a clip worker.
    processor->markStandaloneClipWorker();
    EXPECT_FALSE (processor->isStandaloneClipWorker());
    processor->markClipWorker();
    EXPECT_TRUE (processor->isStandaloneClipWorker());
}

TEST (ProcessorRoles, EveryProcessorGetsItsOwnAuditionOwner)
{
    auto first = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, false);
    auto second = teqo::test::makeProcessor (Wrapper::wrapperType_VST3, true);
    EXPECT_GT (first->auditionOwner, 0);
    EXPECT_EQ (second->auditionOwner, first->auditionOwner + 1);
}
} // namespace
