#include "standalone/StandaloneSessions.h"

namespace teqo
{
StandaloneSessions::StandaloneSessions (std::unique_ptr<Impl> bodyToOwn)
    : body (std::move (bodyToOwn))
{
}

void StandaloneSessions::quit (std::function<void (bool)> completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (body != nullptr)
        body->quit (std::move (completion));
    else if (completion != nullptr)
        completion (true);
}

void StandaloneSessions::open (const juce::File& file, std::function<void (bool, const juce::String&)> completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (body != nullptr)
        body->open (file, std::move (completion));
    else if (completion != nullptr)
        completion (false, standaloneOnly);
}

juce::String StandaloneSessions::fileFromCommandLine (const juce::String& commandLine)
{
    for (const auto& token : juce::StringArray::fromTokens (commandLine, true))
    {
        const auto path = token.unquoted();

        if (! path.startsWithChar ('/') && ! path.startsWithChar ('~'))
            continue;

        const juce::File file (path);

        if (file.existsAsFile() && file.hasFileExtension (fileExtension))
            return file.getFullPathName();
    }

    return {};
}

StandaloneSessions::ImplFactory& StandaloneSessions::bodyFactory()
{
    static ImplFactory factory;
    return factory;
}
} // namespace teqo
