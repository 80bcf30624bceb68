#include "editor/EditorSession.h"


#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teqo
{
namespace
{
constexpr mode_t othersMask = S_IRWXG | S_IRWXO;

// Changes the mode of a folder or regular file at `path` (never through a link) when it lets
// others in.
void tighten (const juce::File& path, bool folder, mode_t mode)
{
    const auto flags = O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY | O_RDONLY : O_RDONLY | O_NONBLOCK);
    int descriptor;

    do
        descriptor = ::open (path.getFullPathName().toRawUTF8(), flags);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return;

    struct stat status {};

    if (::fstat (descriptor, &status) == 0 && (folder ? S_ISDIR (status.st_mode) : S_ISREG (status.st_mode))
        && (status.st_mode & othersMask) != 0)
        ::fchmod (descriptor, mode);

    ::close (descriptor);
}
} // namespace

void makeSessionPrivate (const juce::File& sessionFile)
{
    tighten (sessionFile.getParentDirectory(), true, S_IRWXU);
    tighten (sessionFile, false, S_IRUSR | S_IWUSR);
}

bool SignInPageState::showsOutcome() const
{
    return (busy && action != "checking") || success || message.isNotEmpty() || view == "signup" || view == "reset";
}

StartSession decideStartSession (const juce::String& processorToken,
                                 const juce::String& processorAccountName,
                                 const SignInPageState& signInPage,
                                 const std::function<std::optional<SavedSession>()>& readSaved)
{
    StartSession start;

    if (processorToken.isEmpty() && signInPage.showsOutcome())
    {
        start.keepSignInPage = true;
        return start;
    }

    auto session = readSaved != nullptr ? readSaved() : std::nullopt;

    if (processorToken.isNotEmpty() && processorAccountName.isNotEmpty())
        session = SavedSession { processorAccountName, processorToken };

    if (session.has_value())
        start.serviceToken = session->accessToken;

    if (! session.has_value() || session->userName.isEmpty() || session->accessToken.isEmpty())
        return start;

    start.account = session;
    start.checking = processorToken != session->accessToken;
    return start;
}
} // namespace teqo
