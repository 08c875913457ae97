/*
 * Runs a local store server as a child process for tests and talks to it over HTTP on 127.0.0.1.
 * Building the fixture spawns the server, learns its port from the first line it prints, reads the
 * client credentials from the data folder and pings it. After that the test steers the server
 * through JSON requests under /__control/, and reads back the logged requests as StoreRequest
 * values. The port and the credentials are the state these calls share, so loading other data has
 * to refresh the credentials too. Destruction closes the server's input, waits for its end and
 * turns a bad exit into a test failure.
 */
#include "support/StoreServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace olvane::test
{
// Gives the first value when a header was sent more than once. A missing header and one sent empty
// both give an empty string; headerValues tells them apart by its count.
juce::String StoreRequest::header (const juce::String& name) const
{
    auto values = headerValues (name);
    return values.isEmpty() ? juce::String() : values[0];
}

juce::StringArray StoreRequest::headerValues (const juce::String& name) const
{
    juce::StringArray values;

    // Names match without regard to case, as HTTP header names do, and repeated headers keep the
    // order in which they were logged.
    for (auto& [key, value] : headers)
        if (key.equalsIgnoreCase (name))
            values.add (value);

    return values;
}

//==============================================================================
/** The server process: its standard input is a pipe that only we hold, so it also ends when this
    process dies without cleaning up. */
struct StoreServerFixture::Child
{
    pid_t pid = -1;
    int input = -1;

    // Returns only once the server has said where it listens, so the port is usable at once.
    // Throws when the program can't be spawned or its first line names no port; in the latter case
    // destroying the half-started child also ends the process through stop().
    static std::unique_ptr<Child> start (const juce::StringArray& arguments, int& port)
    {
        int toChild[2], fromChild[2];

        // Close-on-exec matters here: a child that inherited the write end of its own input pipe
        // would hold that pipe open and never see the end of file that tells it to quit. The
        // copies made by dup2 below don't carry the flag, so the server keeps its standard input
        // and output. Standard error is not redirected.
        if (pipe2 (toChild, O_CLOEXEC) != 0 || pipe2 (fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error ("cannot make pipes for the store server");

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);

        std::vector<std::string> texts;
        for (auto& argument : arguments)
            texts.push_back (argument.toStdString());

        // The pointers refer to the strings' own buffers, so texts must be complete before this
        // loop and stay unchanged until the spawn; a later push_back could move the strings and
        // leave the pointers dangling. The list ends with a null pointer, as posix_spawn requires.
        std::vector<char*> argv;
        for (auto& text : texts)
            argv.push_back (text.data());
        argv.push_back (nullptr);

        auto child = std::make_unique<Child>();
        // posix_spawn returns the error number itself instead of setting errno, hence strerror
        // (error) below.
        auto error = posix_spawn (&child->pid, argv[0], &actions, nullptr, argv.data(), environ);
        // The parent gives up its copies of the child's pipe ends. While it still held the write
        // end of the output pipe, readLine would never see the end of file from a server that died
        // without a word.
        posix_spawn_file_actions_destroy (&actions);
        ::close (toChild[0]);
        ::close (fromChild[1]);
        child->input = toChild[1];

        if (error != 0)
        {
            // After a failed spawn the pid has no defined value; -1 keeps stop(), which the
            // destructor calls, from waiting for or killing some other process.
            child->pid = -1;
            ::close (fromChild[0]);
            throw std::runtime_error ("cannot start " + texts.front() + ": " + std::strerror (error));
        }

        auto line = readLine (fromChild[0]);
        ::close (fromChild[0]);

        const juce::String prefix ("listening on 127.0.0.1:");
        port = juce::String (line).startsWith (prefix) ? juce::String (line).fromFirstOccurrenceOf (prefix, false, false).getIntValue() : 0;

        if (port <= 0)
            throw std::runtime_error ("the store server did not start (it said \"" + line + "\")");

        return child;
    }

    /** Reads the server's first line. There is no deadline: the server either says where it
        listens or ends (which closes the pipe), however slow a loaded machine makes its start;
        ctest's own time-out is the bound for a server that neither speaks nor ends. */
    static std::string readLine (int fd)
    {
        std::string line;

        for (;;)
        {
            char c = 0;
            auto got = ::read (fd, &c, 1);

            // A signal that interrupts the read is no end of input, so the read is tried again.
            if (got < 0 && errno == EINTR)
                continue;

            // End of file and read errors end the line just as a newline does; what was read until
            // then is returned.
            if (got != 1 || c == '\n')
                break;

            line += c;
        }

        return line;
    }

    /** Closes the server's input, which ends it, and returns how it ended. */
    int stop()
    {
        if (pid <= 0)
            return 0;

        ::close (input);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        // With WNOHANG, waitpid returns 0 as long as the child runs. After 20 seconds the child is
        // killed and collected with a blocking wait, so no zombie remains; its status then shows a
        // signal instead of an exit, which the fixture's destructor reports as a failure.
        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        pid = -1;
        return status;
    }

    ~Child() { stop(); }
};

//==============================================================================
namespace
{
std::unique_ptr<httplib::Client> clientFor (int port)
{
    auto client = std::make_unique<httplib::Client> ("127.0.0.1", port);
    client->set_read_timeout (60, 0);
    return client;
}
} // namespace

StoreServerFixture::StoreServerFixture() : StoreServerFixture (Options {})
{
}

StoreServerFixture::StoreServerFixture (const Options& options)
{
    auto folder = options.dataFolder == juce::File() ? demoStoreFolder() : options.dataFolder;
    // Port 0 leaves the choice of a port to the server, so fixtures running side by side don't
    // collide; the real number comes back through Child::start.
    juce::StringArray arguments { OLVANE_STORE_SERVER_PATH, "--port", "0", "--data", folder.getFullPathName(), "--exit-on-stdin-eof" };

    // Sizes of 0 or less are not passed on, which leaves the server to its own defaults.
    if (options.syntheticProducts > 0)
        arguments.addArray ({ "--synthetic-products", juce::String (options.syntheticProducts) });

    if (options.pageSize > 0)
        arguments.addArray ({ "--page-size", juce::String (options.pageSize) });

    child = Child::start (arguments, serverPort);
    readClient (folder);
    // control throws unless the reply has status 200, so a fixture that was built has a server
    // that answers.
    control ("GET", "/__control/ping");
}

StoreServerFixture::~StoreServerFixture()
{
    // Stopped here explicitly because the child's own destructor would drop the status.
    auto status = child->stop();

    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        ADD_FAILURE() << "the store server ended badly (wait status " << status << "); its standard error says why";
}

juce::File StoreServerFixture::demoStoreFolder()
{
    return juce::File (OLVANE_DEMO_STORE_DIR);
}

juce::String StoreServerFixture::baseUrl() const
{
    return "http://127.0.0.1:" + juce::String (serverPort);
}

juce::String StoreServerFixture::basicAuthorization() const
{
    // With the id "id" and the secret "secret" this gives "Basic aWQ6c2VjcmV0".
    return "Basic " + juce::Base64::toBase64 (clientId + ":" + clientSecret);
}

void StoreServerFixture::readClient (const juce::File& dataFolder)
{
    // A missing or unreadable store.json parses to a void value, which leaves both strings empty
    // without an error.
    auto store = juce::JSON::parse (dataFolder.getChildFile ("store.json"));
    clientId = store["client_id"].toString();
    clientSecret = store["client_secret"].toString();
}

juce::MemoryBlock StoreServerFixture::loginForm (const juce::String& email, const juce::String& password,
                                                 const juce::String& machineName) const
{
    const std::pair<const char*, juce::String> fields[] = {
        { "username", email }, { "password", password }, { "machine_name", machineName }, { "os", "windows" },
        { "grant_type", "password" }, { "client_secret", clientSecret }, { "client_id", clientId }, { "scope", "*" }
    };

    juce::MemoryOutputStream form;
    form << "\r\n\r\n--ZTFormBoundary\r\n";

    // The delimiter written after a field also opens the next one, so only the first needs the
    // line written before the loop. The boundary must stay the same as in signIn's content type.
    for (auto& [name, value] : fields)
        form << "Content-Disposition: form-data; name=\"" << name << "\"\r\n\r\n" << value << "\r\n--ZTFormBoundary\r\n";

    return form.getMemoryBlock();
}

juce::String StoreServerFixture::signIn (const juce::String& email, const juce::String& password)
{
    auto form = loginForm (email, password);
    httplib::Headers headers { { "Accept", "application/json" },
                               { "Authorization", basicAuthorization().toStdString() },
                               { "Cache-Control", "no-cache" } };

    auto reply = clientFor (serverPort)->Post ("/oauth/token", headers, (const char*) form.getData(), form.getSize(),
                                               "multipart/form-data; boundary=\"ZTFormBoundary\"");

    // A refused sign-in gives an empty token and doesn't throw, unlike control, so tests can check
    // for refusals.
    if (! reply || reply->status != 200)
        return {};

    return juce::JSON::parse (juce::String (reply->body))["access_token"].toString();
}

//==============================================================================
juce::var StoreServerFixture::control (const juce::String& method, const juce::String& path, const juce::var& body) const
{
    auto client = clientFor (serverPort);
    auto address = ("/__control/" + path.fromFirstOccurrenceOf ("/__control/", false, false)).toStdString();
    auto reply = method == "GET" ? client->Get (address)
                                 : client->Post (address, body.isVoid() ? std::string ("{}") : juce::JSON::toString (body, true).toStdString(),
                                                 "application/json");

    if (! reply)
        throw std::runtime_error ("the store server did not answer " + address);

    if (reply->status != 200)
        throw std::runtime_error (address + " failed (" + std::to_string (reply->status) + "): " + reply->body);

    return juce::JSON::parse (juce::String::fromUTF8 (reply->body.data(), (int) reply->body.size()));
}

void StoreServerFixture::loadData (const juce::File& folder, int pageSize, int syntheticProducts)
{
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("data", folder.getFullPathName());
    body->setProperty ("page_size", pageSize);
    body->setProperty ("synthetic_products", syntheticProducts);
    // release() hands the object to the var, which counts references and deletes it; the other
    // requests below pass their bodies the same way.
    control ("POST", "/__control/load", body.release());
    // Comes after the load has succeeded, so a refused load keeps the old credentials.
    readClient (folder);
}

int StoreServerFixture::forceStatus (const juce::String& method, const juce::String& pathPattern, int status,
                                     int times, const juce::String& replyBody)
{
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("method", method);
    body->setProperty ("path", pathPattern);
    body->setProperty ("status", status);
    body->setProperty ("times", times);

    // The key is left out when no text was given, so the server can tell that from a body it was
    // asked to send.
    if (replyBody.isNotEmpty())
        body->setProperty ("body", replyBody);

    return control ("POST", "/__control/rules", body.release())["id"];
}

int StoreServerFixture::forceDelay (const juce::String& method, const juce::String& pathPattern, int delayMs, int times)
{
    // Posts to the same rules address as forceStatus; the key, delay_ms here and pause_ms in
    // pauseBody, selects the effect.
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("method", method);
    body->setProperty ("path", pathPattern);
    body->setProperty ("delay_ms", delayMs);
    body->setProperty ("times", times);
    return control ("POST", "/__control/rules", body.release())["id"];
}

int StoreServerFixture::pauseBody (const juce::String& method, const juce::String& pathPattern, int pauseMs, int times)
{
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("method", method);
    body->setProperty ("path", pathPattern);
    body->setProperty ("pause_ms", pauseMs);
    body->setProperty ("times", times);
    return control ("POST", "/__control/rules", body.release())["id"];
}

void StoreServerFixture::clearRules()
{
    control ("POST", "/__control/rules/clear");
}

void StoreServerFixture::setRangeSupport (bool enabled)
{
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("enabled", enabled);
    control ("POST", "/__control/range", body.release());
}

void StoreServerFixture::cutDownloadsAfter (juce::int64 bytes, int times)
{
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("after_bytes", bytes);
    body->setProperty ("times", times);
    control ("POST", "/__control/cut", body.release());
}

void StoreServerFixture::stallDownloadsAfter (juce::int64 bytes, int milliseconds, int times)
{
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("after_bytes", bytes);
    body->setProperty ("ms", milliseconds);
    body->setProperty ("times", times);
    control ("POST", "/__control/stall", body.release());
}

void StoreServerFixture::endStalls()
{
    control ("POST", "/__control/stall/end");
}

int StoreServerFixture::stalledDownloads() const
{
    return (int) control ("GET", "/__control/stall")["begun"];
}

void StoreServerFixture::setPrepareReplies (int count)
{
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("replies", count);
    control ("POST", "/__control/prepare", body.release());
}

void StoreServerFixture::reset()
{
    control ("POST", "/__control/reset");
}

std::vector<StoreRequest> StoreServerFixture::requests() const
{
    std::vector<StoreRequest> list;
    auto log = control ("GET", "/__control/log");

    // The pointer refers into log, which therefore has to outlive the loop. A reply without an
    // array gives an empty list.
    if (auto* entries = log["requests"].getArray())
    {
        for (auto& entry : *entries)
        {
            StoreRequest request;
            request.method = entry["method"].toString();
            request.path = entry["path"].toString();
            request.target = entry["target"].toString();
            request.query = entry["query"].toString();

            if (auto* headers = entry["headers"].getArray())
                for (auto& header : *headers)
                    request.headers.emplace_back (header[0].toString(), header[1].toString());

            // Bodies travel as Base64 because JSON text can't carry arbitrary bytes.
            juce::MemoryOutputStream body;
            juce::Base64::convertFromBase64 (body, entry["body_base64"].toString());
            request.body = body.getMemoryBlock();
            list.push_back (std::move (request));
        }
    }

    return list;
}

std::vector<StoreRequest> StoreServerFixture::requestsTo (const juce::String& method, const juce::String& path) const
{
    // Fetches the whole log anew on each call; method and path must match exactly, including case.
    auto all = requests();
    std::vector<StoreRequest> matching;

    for (auto& request : all)
        if (request.method == method && request.path == path)
            matching.push_back (request);

    return matching;
}

void StoreServerFixture::clearRequests()
{
    control ("POST", "/__control/log/clear");
}

} // namespace olvane::test
