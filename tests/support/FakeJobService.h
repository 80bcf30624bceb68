#pragma once

#include "tests/support/FakeService.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace teqo::test
{
// The job interface of the fake service as the real one keeps its promises: a creation under an
// idempotency key makes one job, and every later creation under that key answers the same job;
// a job's revision only goes up, with every change of its state. It answers creation, the job
// list (each job with its "client_context"."request_id"), state, long poll, cancel and result,
// and notes every request that breaks the interface's rules.
class FakeJobService
{
public:
    explicit FakeJobService (FakeService& service);
    ~FakeJobService();

    struct Job
    {
        std::string id;
        std::string idempotencyKey;
        std::string requestId;
        std::string state;
        int revision = 0;
        int creations = 0; // creation requests that named this job's key
        int cancels = 0;
        juce::MemoryBlock result; // this job's own result, when a result maker gave one
    };

    // The next `count` creations take their job but answer 503, as a reply lost on its way.
    void loseCreationReplies (int count);

    // Moves a job to a state; its revision goes up by one.
    void setState (const std::string& jobId, const std::string& state);

    // The result every succeeded job gives.
    void setResult (const juce::MemoryBlock& wav);

    // Makes each new job's own result from its creation request (over the one of setResult).
    using ResultMaker = std::function<juce::MemoryBlock (const RecordedRequest& creation)>;
    void setResultMaker (ResultMaker maker);

    // Holds a long poll that names the job's current revision for up to this long, until the
    // job changes, as the real service does (0, the default, answers at once).
    void holdLongPolls (int milliseconds);

    std::vector<Job> jobs() const;

    // What broke the rules: a creation without a key, a long poll after a revision the job
    // never had.
    std::vector<std::string> violations() const;

    struct State;

private:
    std::shared_ptr<State> state;
};
} // namespace teqo::test
