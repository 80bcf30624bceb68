#include "tests/support/FakeJobService.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace teqo::test
{
struct FakeJobService::State
{
    FakeService& service;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<Job> jobs;
    ResultMaker resultMaker;
    int longPollHoldMs = 0;
    std::vector<std::string> violations;
    juce::MemoryBlock result;
    int lostCreations = 0;

    explicit State (FakeService& fake) : service (fake) {}

    Job* find (const std::string& id)
    {
        for (auto& job : jobs)
            if (job.id == id)
                return &job;

        return nullptr;
    }

    static juce::var jobObject (const Job& job)
    {
        auto* context = new juce::DynamicObject();
        context->setProperty ("request_id", juce::String (job.requestId));

        auto* object = new juce::DynamicObject();
        object->setProperty ("id", juce::String (job.id));
        object->setProperty ("state", juce::String (job.state));
        object->setProperty ("revision", job.revision);
        object->setProperty ("client_context", juce::var (context));
        return juce::var (object);
    }

    static FakeReply jobReply (const Job& job, int status = 200)
    {
        auto* body = new juce::DynamicObject();
        body->setProperty ("job", jobObject (job));
        return FakeReply::json (juce::var (body), status);
    }

    static std::string requestIdOf (const RecordedRequest& request)
    {
        for (const auto& [name, content] : request.formFields)
            if (name == "metadata")
                return juce::JSON::parse (juce::String (content))["client_context"]["request_id"].toString().toStdString();

        return {};
    }
};

namespace
{
// The routes of one job; the state outlives no route that uses it.
void addJobRoutes (const std::shared_ptr<FakeJobService::State>& shared, const std::string& id)
{
    const auto path = "/v1/jobs/" + id;
    std::weak_ptr<FakeJobService::State> weak = shared;
    auto& service = shared->service;

    service.on ("GET", path, [weak, id] (const RecordedRequest&)
    {
        const auto state = weak.lock();

        if (state == nullptr)
            return FakeReply::text ("", 404);

        const std::lock_guard guard (state->lock);
        return FakeJobService::State::jobReply (*state->find (id));
    });

    service.on ("GET", path + "/wait", [weak, id] (const RecordedRequest& request)
    {
        const auto state = weak.lock();

        if (state == nullptr)
            return FakeReply::text ("", 404);

        std::unique_lock guard (state->lock);
        const auto after = juce::String (request.target).fromFirstOccurrenceOf ("after=", false, false).getIntValue();
        state->changed.wait_for (guard, std::chrono::milliseconds (state->longPollHoldMs),
                                 [&] { return state->find (id)->revision != after; });
        auto& job = *state->find (id);

        if (after > job.revision)
        {
            state->violations.push_back ("a long poll after revision " + std::to_string (after) + " of a job at revision "
                                         + std::to_string (job.revision));
            return FakeReply::text ("", 400);
        }

        return FakeJobService::State::jobReply (job);
    });

    service.on ("POST", path + "/cancel", [weak, id] (const RecordedRequest&)
    {
        const auto state = weak.lock();

        if (state == nullptr)
            return FakeReply::text ("", 404);

        const std::lock_guard guard (state->lock);
        auto& job = *state->find (id);
        ++job.cancels;

        if (job.state == "queued" || job.state == "running")
        {
            job.state = "cancelled";
            ++job.revision;
            state->changed.notify_all();
        }

        return FakeReply::json (juce::JSON::parse ("{}"));
    });

    service.on ("GET", path + "/result", [weak, id] (const RecordedRequest&)
    {
        const auto state = weak.lock();

        if (state == nullptr)
            return FakeReply::text ("", 404);

        const std::lock_guard guard (state->lock);
        const auto& job = *state->find (id);
        const auto& result = job.result.isEmpty() ? state->result : job.result;

        if (job.state != "succeeded" || result.isEmpty())
            return FakeReply::text ("", 404);

        return FakeReply::text (std::string (static_cast<const char*> (result.getData()), result.getSize()), 200,
                                "application/octet-stream");
    });
}
} // namespace

FakeJobService::FakeJobService (FakeService& service)
    : state (std::make_shared<State> (service))
{
    std::weak_ptr<State> weak = state;

    service.on ("POST", "/v1/jobs", [weak] (const RecordedRequest& request)
    {
        const auto shared = weak.lock();

        if (shared == nullptr)
            return FakeReply::text ("", 404);

        std::unique_lock guard (shared->lock);
        const auto key = request.header ("Idempotency-Key");

        if (key.empty())
        {
            shared->violations.push_back ("a creation without an idempotency key");
            return FakeReply::text ("", 400);
        }

        Job* job = nullptr;

        for (auto& existing : shared->jobs)
            if (existing.idempotencyKey == key)
                job = &existing;

        auto created = false;

        if (job == nullptr)
        {
            shared->jobs.push_back ({ juce::Uuid().toDashedString().toStdString(), key, State::requestIdOf (request), "queued", 1 });
            job = &shared->jobs.back();
            created = true;

            if (shared->resultMaker != nullptr)
                job->result = shared->resultMaker (request);
        }

        ++job->creations;
        const auto reply = State::jobReply (*job, 202);
        const auto id = job->id;
        const auto lost = shared->lostCreations > 0;

        if (lost)
            --shared->lostCreations;

        guard.unlock();

        if (created)
            addJobRoutes (shared, id);

        return lost ? FakeReply::text ("", 503) : reply;
    });

    service.on ("GET", "/v1/jobs", [weak] (const RecordedRequest&)
    {
        const auto shared = weak.lock();

        if (shared == nullptr)
            return FakeReply::text ("", 404);

        const std::lock_guard guard (shared->lock);
        juce::Array<juce::var> list;

        // Newest first, as the service lists them.
        for (auto it = shared->jobs.rbegin(); it != shared->jobs.rend(); ++it)
            list.add (State::jobObject (*it));

        auto* body = new juce::DynamicObject();
        body->setProperty ("jobs", list);
        body->setProperty ("next_cursor", "");
        return FakeReply::json (juce::var (body));
    });
}

FakeJobService::~FakeJobService() = default;

void FakeJobService::loseCreationReplies (int count)
{
    const std::lock_guard guard (state->lock);
    state->lostCreations = count;
}

void FakeJobService::setState (const std::string& jobId, const std::string& newState)
{
    const std::lock_guard guard (state->lock);

    if (auto* job = state->find (jobId))
    {
        job->state = newState;
        ++job->revision;
        state->changed.notify_all();
    }
}

void FakeJobService::setResult (const juce::MemoryBlock& wav)
{
    const std::lock_guard guard (state->lock);
    state->result = wav;
}

void FakeJobService::setResultMaker (ResultMaker maker)
{
    const std::lock_guard guard (state->lock);
    state->resultMaker = std::move (maker);
}

void FakeJobService::holdLongPolls (int milliseconds)
{
    const std::lock_guard guard (state->lock);
    state->longPollHoldMs = milliseconds;
}

std::vector<FakeJobService::Job> FakeJobService::jobs() const
{
    const std::lock_guard guard (state->lock);
    return state->jobs;
}

std::vector<std::string> FakeJobService::violations() const
{
    const std::lock_guard guard (state->lock);
    return state->violations;
}
} // namespace teqo::test
