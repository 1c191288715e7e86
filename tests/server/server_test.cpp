/*
 * Runs the real server on a temporary apps folder and checks its answers over loopback
 * connections. The fixture builds the folder tree, starts a server on it and keeps the port; most
 * tests then pass a table of raw requests to one helper, which opens a connection for each and
 * compares status line, headers and body. The other tests drive a client by hand, to send nothing,
 * stall or leave early. The server runs inside the test process, so a crash in it ends the tests
 * too.
 */
#include "server/server.hpp"

#include "test_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using server_test::Client;
using server_test::ask;
using server_test::expected_headers;
using server_test::parse_response;
using server_test::TempDir;

constexpr char html[] = "text/html; charset=utf-8";
constexpr char js[] = "text/javascript; charset=utf-8";
constexpr char plain[] = "text/plain; charset=utf-8";
constexpr char octets[] = "application/octet-stream";

// Since 7 and 26 share no factor, the text runs through all 26 letters before repeating: a, h, o,
// v, c and so on.
std::string big_content(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i * 7 % 26);
    return content;
}

// An apps folder with one app beside things that must stay out of reach: a sibling
// folder whose name begins with "apps", a folder outside, and links that lead out.
class ServerTest : public testing::Test {
protected:
    // The tree has to exist before the server starts on it. Several entries are near misses of one
    // another, so a change here can alter what the tables below prove.
    void SetUp() override {
        dir.write("apps/a/index.html", "<p>a</p>");
        dir.write("apps/a/app.js", "let a;");
        dir.write("apps/a/INDEX.HTML", "upper");
        dir.write("apps/a/.js", "dot");
        dir.write("apps/a/Apple.txt", "apple");
        dir.write("apps/a/.kestro-desktop.json", "{\"name\":\"A\"}");
        dir.write("apps/a/sub/x.txt", "x");
        // A folder with the name of an index file, so finding the name is not enough to serve it.
        dir.make_folder("apps/a/nested/index.html");
        // This name and the next three contain a percent sign that does not begin a valid escape,
        // so the server has to take it literally to find them.
        dir.write("apps/a/%zz", "literal zz");
        dir.write("apps/a/%+5", "literal +5");
        dir.write("apps/a/x%4", "literal 4");
        dir.write("apps/a/%\xc3\xa9", "literal e");
        // The name is U+FFFD itself, the character that an invalid byte in a request is turned
        // into.
        dir.write("apps/a/\xef\xbf\xbd.txt", "replacement");
        dir.write("apps/a/big.bin", big_content(1 << 20));
        dir.write("apps/a/data/notes.txt", "private");
        dir.write("apps/a/data/index.html", "private page");
        // Stays inside the app but ends in its data folder, so the path as written looks harmless
        // and only its target is private.
        dir.link("apps/a/to-data", "data/notes.txt");
        dir.link("apps/a/out", dir.path() + "/outside/secret.txt");
        // Resolved from apps/a, where the link lies, so it leads to the outside folder beside
        // apps.
        dir.link("apps/a/up", "../../outside");
        // An app whose data folder is a link to another of its folders.
        dir.write("apps/b/public/x.txt", "b's data");
        dir.write("apps/b/public/index.html", "b's data index");
        // Makes public the data folder of b, whichever of the two names a request uses.
        dir.link("apps/b/data", "public");
        // An app whose data folder is a link into another app's files.
        dir.write("apps/kapp/sub/s.txt", "kapp's file");
        dir.write("apps/kapp/sub/data/t.txt", "kapp's other file");
        // Leads to apps/kapp/sub, so a file of kapp is at the same time data of the app called
        // other.
        dir.link("apps/other/data", "../kapp/sub");
        // Seen as an app, alias has the data folder kapp/sub/data, which for kapp itself is an
        // ordinary folder.
        dir.link("apps/alias", "kapp/sub");
        // The name data is private only inside an app; as the name of an app it is served.
        dir.write("apps/data/index.html", "an app named data");
        // Its path begins with the same characters as the apps folder's, so a bare comparison of
        // text prefixes would let it through.
        dir.write("apps2/secret.txt", "sibling");
        dir.write("outside/secret.txt", "outside");
        dir.link("linked-apps", dir.path() + "/apps");

        auto started = server::start(dir.path() + "/apps");
        ASSERT_TRUE(started.has_value()) << started.error();
        port = *started;
    }

    TempDir dir;
    std::uint16_t port = 0;
};

// The target goes in unescaped, so tests can send raw bytes, dots and broken escapes just as
// written.
std::string get(std::string const& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// One row of a table: a raw request and the answer it must get. The name appears in the trace of a
// failure.
struct Expected {
    char const* name;
    std::string request;
    int status;
    char const* content_type;
    std::string body;
    // The announced length when it is not the body's (HEAD answers leave the body out).
    std::optional<std::size_t> content_length = std::nullopt;
};

std::string status_line(int status) {
    switch (status) {
    case 200: return "HTTP/1.1 200 OK";
    case 403: return "HTTP/1.1 403 Forbidden";
    case 404: return "HTTP/1.1 404 Not Found";
    // Any status without a case of its own ends up as 405, so a table that uses a new status needs
    // a new case here.
    default: return "HTTP/1.1 405 Method Not Allowed";
    }
}

// Without an announced length in the row, the header must match the size of the body: "Not Found"
// gives 9. All headers are compared as a whole, so one too many fails as well.
void expect_answers(std::uint16_t port, std::vector<Expected> const& cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const response = parse_response(ask(port, c.request));
        EXPECT_EQ(response.status_line, status_line(c.status));
        EXPECT_EQ(response.headers,
                  expected_headers(c.content_type, c.content_length.value_or(c.body.size())));
        EXPECT_EQ(response.body, c.body);
    }
}

// Folders are answered with their index.html directly, with or without the final slash. Content
// types go by the exact extension: INDEX.HTML and the bare name .js both fall back to
// application/octet-stream.
TEST_F(ServerTest, AnswersRequestsFromTheAppsFolder) {
    expect_answers(port, {
        {"index.html", get("/a/index.html"), 200, html, "<p>a</p>"},
        {"folder with slash", get("/a/"), 200, html, "<p>a</p>"},
        {"folder without slash", get("/a"), 200, html, "<p>a</p>"},
        {"doubled leading slashes", get("//a/index.html"), 200, html, "<p>a</p>"},
        {"many leading slashes", get("////a//index.html"), 200, html, "<p>a</p>"},
        {"no Host header", "GET /a/app.js HTTP/1.1\r\n\r\n", 200, js, "let a;"},
        {"first line only, no LF", "GET /a/app.js", 200, js, "let a;"},
        {"bare LF line ends", "GET /a/app.js HTTP/1.1\nHost: localhost\n\n", 200, js, "let a;"},
        {"query", get("/a/app.js?v=2"), 200, js, "let a;"},
        {"fragment", get("/a/app.js#top"), 200, js, "let a;"},
        {"fragment before query", get("/a/app.js#x?y"), 200, js, "let a;"},
        {"manifest", get("/a/.kestro-desktop.json"), 200, "application/json; charset=utf-8",
         "{\"name\":\"A\"}"},
        {"upper-case extension", get("/a/INDEX.HTML"), 200, octets, "upper"},
        {"dot file", get("/a/.js"), 200, octets, "dot"},
        {"large file", get("/a/big.bin"), 200, octets, big_content(1 << 20)},
        {"an app named data", get("/data/"), 200, html, "an app named data"},
        {"apps folder root", get("/"), 404, plain, "Not Found"},
        {"first line GET alone", "GET", 404, plain, "Not Found"},
        {"missing file", get("/a/missing.js"), 404, plain, "Not Found"},
        {"folder without index.html", get("/a/sub/"), 404, plain, "Not Found"},
        {"folder named index.html", get("/a/nested/"), 404, plain, "Not Found"},
        {"file with trailing slash", get("/a/app.js/"), 404, plain, "Not Found"},
    });
}

// An escape needs two hex digits, so %41 is the letter A while %zz and %+5 stay as they are. The
// query is split off before decoding, which is why %3F belongs to the file name and leads to 404.
// A NUL byte gives 404 even where a later dot-dot would step over the part that holds it.
TEST_F(ServerTest, DecodesPercentEscapesOnce) {
    expect_answers(port, {
        {"letter", get("/a/%41pple.txt"), 200, plain, "apple"},
        {"encoded slashes", get("/a%2Fsub%2fx.txt"), 200, plain, "x"},
        {"encoded leading slash", get("/%2Fa/app.js"), 200, js, "let a;"},
        {"encoded dot-dot steps up", get("/a/sub/%2e%2e/app.js"), 200, js, "let a;"},
        {"not hex", get("/a/%zz"), 200, octets, "literal zz"},
        {"sign is no digit", get("/a/%+5"), 200, octets, "literal +5"},
        {"one digit at the end", get("/a/x%4"), 200, octets, "literal 4"},
        {"percent before non-ASCII", get("/a/%\xc3\xa9"), 200, octets, "literal e"},
        {"invalid UTF-8 becomes U+FFFD", get("/a/%FF.txt"), 200, plain, "replacement"},
        {"raw invalid UTF-8 becomes U+FFFD", get("/a/\xff.txt"), 200, plain, "replacement"},
        {"NUL byte", get("/a/app.js%00"), 404, plain, "Not Found"},
        {"NUL byte inside", get("/a/%00/../app.js"), 404, plain, "Not Found"},
        {"encoded query mark is part of the name", get("/a/app.js%3Fv=2"), 404, plain,
         "Not Found"},
    });
}

// What exists outside the folder gets 403 and what does not gets 404. The HEAD row announces 9,
// the length of "Forbidden", and has no body.
TEST_F(ServerTest, RefusesPathsOutsideTheAppsFolder) {
    expect_answers(port, {
        {"dot-dot to an existing file", get("/../outside/secret.txt"), 403, plain, "Forbidden"},
        {"encoded dot-dot", get("/%2e%2e/outside/secret.txt"), 403, plain, "Forbidden"},
        {"dot-dot to nothing", get("/../outside/missing.txt"), 404, plain, "Not Found"},
        {"sibling with a longer name", get("/../apps2/secret.txt"), 403, plain, "Forbidden"},
        {"link out of the folder", get("/a/out"), 403, plain, "Forbidden"},
        {"link to a folder outside", get("/a/up/secret.txt"), 403, plain, "Forbidden"},
        {"HEAD outside", "HEAD /../outside/secret.txt HTTP/1.1\r\n\r\n", 403, plain, "",
         9},
    });
}

// Access is decided both by where a path really ends and by the app it was requested through. The
// file kapp/sub/data/t.txt shows this: through /alias/data it is private data and gets 403, while
// through /kapp it is a plain file and gets 200.
TEST_F(ServerTest, KeepsEachAppsDataFolderPrivate) {
    expect_answers(port, {
        {"file in data", get("/a/data/notes.txt"), 403, plain, "Forbidden"},
        {"data folder itself", get("/a/data"), 403, plain, "Forbidden"},
        {"dot-dot into data", get("/a/sub/../data/notes.txt"), 403, plain, "Forbidden"},
        {"link into data", get("/a/to-data"), 403, plain, "Forbidden"},
        {"missing file in data", get("/a/data/missing"), 404, plain, "Not Found"},
        {"where a data link leads", get("/b/public/x.txt"), 403, plain, "Forbidden"},
        {"through the data link", get("/b/data/x.txt"), 403, plain, "Forbidden"},
        {"data link into another app", get("/other/data/s.txt"), 403, plain, "Forbidden"},
        {"data link into another app, with dots", get("//other/./data//s.txt"), 403,
         plain, "Forbidden"},
        {"data link named after a step up", get("/kapp/../other/data/s.txt"), 403, plain,
         "Forbidden"},
        {"app folder that is a link to another app's folder", get("/alias/data/t.txt"), 403,
         plain, "Forbidden"},
        {"that app's own file", get("/kapp/sub/data/t.txt"), 200, plain, "kapp's other file"},
        {"HEAD in data", "HEAD /a/data/notes.txt HTTP/1.1\r\n\r\n", 403, plain, "", 9},
    });
}

// The last row fixes the order of the checks: a POST with a foreign host gets 405, so the method
// is judged before the host.
TEST_F(ServerTest, RefusesForeignHostNames) {
    auto with_host = [](std::string const& method, std::string const& host) {
        return method + " /a/app.js HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    };
    expect_answers(port, {
        {"loopback address", with_host("GET", "127.0.0.1:" + std::to_string(port)), 200, js,
         "let a;"},
        {"localhost", with_host("GET", "localhost:" + std::to_string(port)), 200, js, "let a;"},
        {"foreign name", with_host("GET", "evil.example:" + std::to_string(port)), 403, plain,
         "Forbidden"},
        {"foreign address", with_host("GET", "192.168.1.1"), 403, plain, "Forbidden"},
        {"HEAD with a foreign name", with_host("HEAD", "evil.example"), 403, plain, "", 9},
        {"other method first", with_host("POST", "evil.example"), 405, plain,
         "Method Not Allowed"},
    });
}

// A page of another site chooses its address, and so how long the request head is: a
// Host header pushed past the one receive of 8192 bytes must still be found.
TEST_F(ServerTest, FindsAHostHeaderBeyondTheReceiveBuffer) {
    // A first line whose query fills the buffer up to `end` bytes, then `rest`.
    auto padded = [](std::size_t end, std::string const& rest) {
        // These 14 characters and the 11 of the version text are fixed, so an end of 8192 leaves
        // 8167 characters of filler.
        std::string const start = "GET /a/app.js?";
        std::string const version = " HTTP/1.1\r\n";
        // The end must be at least 25; a smaller one would wrap around in the unsigned subtraction
        // and ask for an enormous string.
        return start + std::string(end - start.size() - version.size(), 'x') + version + rest;
    };
    // The number subtracted from 8192 is how much of the Host line still fits in the buffer. With
    // 15 that is exactly "Host: localhost", which looks complete although ".evil.example" follows;
    // with 2 it is "Ho", with 9 "Host: loc", and with 16 the line up to its CR, leaving the LF for
    // the next read.
    expect_answers(port, {
        {"foreign name after a first line longer than the buffer",
         padded(20000, "Host: evil.example\r\n\r\n"), 403, plain, "Forbidden"},
        {"foreign name just past the buffer", padded(8192, "Host: evil.example\r\n\r\n"),
         403, plain, "Forbidden"},
        {"foreign name whose start the buffer cut off",
         padded(8192 - 15, "Host: localhost.evil.example\r\n\r\n"), 403, plain,
         "Forbidden"},
        {"header name cut off", padded(8192 - 2, "Host: evil.example\r\n\r\n"), 403, plain,
         "Forbidden"},
        // An honest Host line cut by the buffer is read on to its end.
        {"loopback name cut by the buffer", padded(8192 - 9, "Host: localhost\r\n\r\n"), 200,
         js, "let a;"},
        {"loopback address cut inside",
         padded(8192 - 10, "Host: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"), 200, js,
         "let a;"},
        {"foreign name that the buffer cut after a loopback start",
         padded(8192 - 9, "Host: localhost.evil.example\r\n\r\n"), 403, plain, "Forbidden"},
        {"loopback line cut between CR and LF", padded(8192 - 16, "Host: localhost\r\n\r\n"),
         200, js, "let a;"},
        {"loopback name after a long first line",
         padded(20000, "Host: 127.0.0.1\r\nAccept: */*\r\n\r\n"), 200, js, "let a;"},
        {"no Host header after a long first line", padded(20000, "Accept: */*\r\n\r\n"), 200,
         js, "let a;"},
        {"head longer than the buffer, Host within it",
         "GET /a/app.js HTTP/1.1\r\nHost: localhost\r\nCookie: " + std::string(9000, 'c') +
             "\r\n\r\n",
         200, js, "let a;"},
    });
}

// A FIFO would hold the connection's thread until a writer came: it is a file that
// cannot be read.
TEST_F(ServerTest, AnswersAFifoWith404WithoutWaitingForAWriter) {
    // The second FIFO takes the place of an index file, so the path that a folder request leads to
    // is covered as well as a direct one.
    dir.make_folder("apps/a/piped");
    for (char const* fifo : {"/apps/a/pipe", "/apps/a/piped/index.html"}) {
        ASSERT_EQ(::mkfifo((dir.path() + fifo).c_str(), 0600), 0) << fifo;
    }
    expect_answers(port, {
        {"FIFO", get("/a/pipe"), 404, plain, "Not Found"},
        {"HEAD of a FIFO", "HEAD /a/pipe HTTP/1.1\r\n\r\n", 404, plain, "", 9},
        {"FIFO as a folder's index.html", get("/a/piped/"), 404, plain, "Not Found"},
    });
}

// A HEAD answer announces what GET would send: 8 bytes for "<p>a</p>" and 9 for "Not Found", each
// with an empty body.
TEST_F(ServerTest, AnswersHeadWithTheLengthOfTheGetBody) {
    expect_answers(port, {
        {"existing file", "HEAD /a/index.html HTTP/1.1\r\n\r\n", 200, html, "", 8},
        {"large file", "HEAD /a/big.bin HTTP/1.1\r\n\r\n", 200, octets, "", 1 << 20},
        {"missing file", "HEAD /a/missing HTTP/1.1\r\n\r\n", 404, plain, "", 9},
    });
}

// Methods are compared with case, so get and head are refused like POST. A blank first line leaves
// the method empty, and the GET on the next line is not looked at.
TEST_F(ServerTest, AllowsOnlyGetAndHeadSpelledExactly) {
    std::vector<Expected> cases;
    for (char const* method : {"get", "Get", "head", "POST", "OPTIONS", "PUT", "DELETE"}) {
        // The name field keeps only the pointer, which stays valid because it refers to a string
        // literal.
        cases.push_back({method, std::string(method) + " /a/index.html HTTP/1.1\r\n\r\n", 405,
                         plain, "Method Not Allowed"});
    }
    cases.push_back({"blank first line", "\r\nGET /a/index.html HTTP/1.1\r\n\r\n", 405, plain,
                     "Method Not Allowed"});
    expect_answers(port, cases);
}

// An empty request has an empty method, so it gets the same 405 as an unknown one. The announced
// 18 is the length of "Method Not Allowed".
TEST_F(ServerTest, AnswersAConnectionThatSendsNothingWith405) {
    Client client(port);
    client.finish_sending();
    auto const response = parse_response(client.receive_all());
    EXPECT_EQ(response.status_line, "HTTP/1.1 405 Method Not Allowed");
    EXPECT_EQ(response.headers, expected_headers(plain, 18));
    EXPECT_EQ(response.body, "Method Not Allowed");
}

TEST_F(ServerTest, ReadsOnlyTheFirst8192BytesOfALongFirstLine) {
    // Within the first 8192 bytes the target names app.js; all of it would name a file
    // that does not exist.
    std::string const start = "GET ";
    std::string const tail = "a/app.js";
    // With 4 characters before and 8 after, 8180 slashes fill the gap. Repeated leading slashes
    // count as one, so the cut target still names a/app.js.
    std::string request = start + std::string(8192 - start.size() - tail.size(), '/') + tail;
    ASSERT_EQ(request.size(), 8192u);
    // Added after the size check, so these bytes begin exactly at the limit. If they were read as
    // part of the target, the answer would be 404.
    request += "-not-there HTTP/1.1\r\n\r\n";
    auto const response = parse_response(ask(port, request));
    EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.body, "let a;");
}

TEST_F(ServerTest, AnswersOneRequestPerConnection) {
    Client client(port);
    // Both requests go out in one send, so the second is already waiting when the first is
    // answered.
    client.send(get("/a/app.js") + get("/a/index.html"));
    auto const raw = client.receive_all();
    auto const response = parse_response(raw);
    EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.headers, expected_headers(js, 6));
    // The answer ends with the first file: the second request was never read.
    EXPECT_EQ(response.body, "let a;");
}

TEST_F(ServerTest, AnIdleConnectionDoesNotHoldUpOthers) {
    // Connected first and left silent, so a server that handled one connection at a time would be
    // stuck on it.
    Client idle(port);
    Client other(port);
    other.send(get("/a/app.js"));
    EXPECT_EQ(parse_response(other.receive_all()).body, "let a;");
    // A wait of zero only looks: the idle connection has been neither answered nor closed so far,
    // and it can still send its request below.
    EXPECT_FALSE(idle.readable_within(0));
    idle.send(get("/a/index.html"));
    EXPECT_EQ(parse_response(idle.receive_all()).body, "<p>a</p>");
}

TEST_F(ServerTest, ClosesAnIdleConnectionUnansweredAfterTheReceiveLimit) {
    Client idle(port);
    // The 30 seconds are an upper bound for the test, not the server's limit. Being closed also
    // makes a connection readable.
    ASSERT_TRUE(idle.readable_within(30'000));
    char byte;
    // Zero is an orderly close and a negative result a reset; either is accepted, but a byte of an
    // answer is not.
    EXPECT_LE(::recv(idle.fd(), &byte, 1, 0), 0);
    // The server goes on answering.
    EXPECT_EQ(parse_response(ask(port, get("/a/app.js"))).body, "let a;");
}

// A client that asks for a file larger than the kernel's buffers and then takes nothing
// loses its answer after the 10 seconds without progress: what it reads afterwards is
// what the kernel still held, then the end.
TEST_F(ServerTest, GivesUpOnAClientThatStopsReading) {
    std::size_t const size = 32 << 20;
    dir.write("apps/a/huge.bin", big_content(size));
    Client stalled(port);
    stalled.send(get("/a/huge.bin"));
    // Three seconds longer than the limit, so the server has given up before the client begins to
    // read.
    std::this_thread::sleep_for(std::chrono::seconds(13));
    auto const response = parse_response(stalled.receive_all());
    EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
    EXPECT_GT(response.body.size(), 0u);
    // Together with the check above, this shows an answer that was begun and then cut off;
    // receiving the full size would mean that the server had kept waiting.
    EXPECT_LT(response.body.size(), size);
    EXPECT_EQ(parse_response(ask(port, get("/a/app.js"))).body, "let a;");
}

// A write to a connection the client has closed can raise SIGPIPE, which by default would end this
// whole process. The final request shows that the server outlived both kinds of early leaving.
TEST_F(ServerTest, SurvivesClientsThatLeaveEarly) {
    dir.write("apps/a/huge.bin", big_content(8 << 20));
    for (int i = 0; i < 5; ++i) {
        Client leaving(port);
        // Limits how much of the 8 MiB file the kernel takes in for the client.
        int const small = 4096;
        ::setsockopt(leaving.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        leaving.send(get("/a/huge.bin"));
        // Waiting for the first bytes makes sure that the client leaves in the middle of an answer
        // and not before it.
        ASSERT_TRUE(leaving.readable_within(20'000));
        char some[100];
        (void)::recv(leaving.fd(), some, sizeof some, 0);
    }
    // These clients leave right after sending, without reading anything, so the server may find
    // them gone before it starts to answer.
    for (int i = 0; i < 5; ++i) {
        Client leaving(port);
        leaving.send(get("/a/index.html"));
    }
    EXPECT_EQ(parse_response(ask(port, get("/a/app.js"))).body, "let a;");
}

// One file is replaced and one app is added after the server has started. A listing or contents
// kept from the start would give the old text or a 404.
TEST_F(ServerTest, ServesFilesAsTheyAreAtRequestTime) {
    dir.write("apps/a/app.js", "let b = 2;");
    EXPECT_EQ(parse_response(ask(port, get("/a/app.js"))).body, "let b = 2;");
    dir.write("apps/new/index.html", "new");
    EXPECT_EQ(parse_response(ask(port, get("/new/"))).body, "new");
}

// The root given here is itself a link. Files resolve to paths below the real folder, so a root
// compared in its unresolved form would make each of them look as if it lay outside.
TEST_F(ServerTest, ServesAnAppsFolderReachedThroughALink) {
    auto started = server::start(dir.path() + "/linked-apps");
    ASSERT_TRUE(started.has_value()) << started.error();
    expect_answers(*started, {
        {"index.html", get("/a/index.html"), 200, html, "<p>a</p>"},
        {"outside", get("/../outside/secret.txt"), 403, plain, "Forbidden"},
        {"data", get("/a/data/notes.txt"), 403, plain, "Forbidden"},
    });
}

TEST_F(ServerTest, ListensOnTheIpv4LoopbackOnly) {
    EXPECT_NE(port, 0);
    // Every 127.x.y.z address is this machine, but only 127.0.0.1 is bound.
    int const other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in elsewhere{};
    elsewhere.sin_family = AF_INET;
    // This is 127.0.0.2. A server bound to all addresses would accept the connection, so the
    // refusal shows the narrower binding.
    elsewhere.sin_addr.s_addr = htonl(0x7f000002);
    elsewhere.sin_port = htons(port);
    EXPECT_NE(::connect(other, reinterpret_cast<sockaddr const*>(&elsewhere), sizeof elsewhere), 0);
    ::close(other);

    int const fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The IPv4 half has already been checked by now; only the IPv6 half is left out on a system
    // without that family.
    if (fd < 0) GTEST_SKIP() << "no IPv6 here";
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    ::close(fd);
}

}  // namespace
