#include "server/request_head.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RequestHeadTest, MethodAndTargetFromTheFirstLine) {
    struct Case {
        std::string received;
        std::string method;
        std::string target;
    } const cases[] = {
        {"GET /a/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "GET", "/a/index.html"},
        {"", "", "/"},
        {"GET", "GET", "/"},
        {"GET\r\n", "GET", "/"},
        {"\r\nGET /a HTTP/1.1\r\n", "", "/"},
        {"  \t HEAD   /x   extra fields\n", "HEAD", "/x"},
        // Unicode white space separates too: NO-BREAK SPACE and IDEOGRAPHIC SPACE.
        {"GET\xc2\xa0/a\xe3\x80\x80HTTP/1.1", "GET", "/a"},
        // Only one CR before the LF is dropped; another one is white space.
        {"GET /a\r\r\n", "GET", "/a"},
        // Invalid UTF-8 becomes U+FFFD before splitting.
        {"GET /\xff\xc3 HTTP/1.1", "GET", "/\xef\xbf\xbd\xef\xbf\xbd"},
        {"get /a", "get", "/a"},
    };
    for (auto const& c : cases) {
        auto const head = server::parse_request_head(c.received);
        EXPECT_EQ(head.method, c.method) << c.received;
        EXPECT_EQ(head.target, c.target) << c.received;
    }
}

TEST(RequestHeadTest, HostHeaderMustNameTheLoopback) {
    struct Case {
        std::string headers;
        bool foreign;
    } const cases[] = {
        {"", false},
        {"Accept: */*\r\n", false},
        {"Host: 127.0.0.1:41234\r\n", false},
        {"Host: 127.0.0.1\r\n", false},
        {"host:localhost:80\r\n", false},
        {"HOST: LocalHost \r\n", false},
        {"Host:\t localhost:\r\n", false},
        {"Host: evil.example:41234\r\n", true},
        {"Host: evil.example\r\n", true},
        {"Host: 127.0.0.2\r\n", true},
        {"Host: localhost.evil.example\r\n", true},
        {"Host: [::1]:80\r\n", true},
        {"Host: localhost:80x\r\n", true},
        {"Host: \r\n", true},
        {"Accept: */*\nHost: evil.example\n", true},
        // Two Host headers: any foreign one counts.
        {"Host: localhost\r\nHost: evil.example\r\n", true},
        // Not headers: a line after the end of the head, and a name that only ends in "host".
        {"\r\nHost: evil.example\r\n", false},
        {"X-Forwarded-Host: evil.example\r\n", false},
    };
    for (auto const& c : cases) {
        auto const head = server::parse_request_head("GET / HTTP/1.1\r\n" + c.headers + "\r\n");
        EXPECT_EQ(head.foreign_host, c.foreign) << c.headers;
    }
    // A first line alone carries no Host header.
    EXPECT_FALSE(server::parse_request_head("GET / HTTP/1.1 Host: evil.example").foreign_host);
}

TEST(RequestHeadTest, HostScanDecidesAlikeWhereverTheBytesAreSplit) {
    using Verdict = server::HostScan::Verdict;
    struct Case {
        std::string head;
        Verdict verdict;
    } const cases[] = {
        {"GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", Verdict::foreign},
        {"GET / HTTP/1.1\r\nHost: localhost.evil.example\r\n\r\n", Verdict::foreign},
        {"GET / HTTP/1.1\r\nHost: localhost:8080\r\n\r\nHost: evil.example\r\n", Verdict::allowed},
        {"GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", Verdict::allowed},
        // A header line too long to keep: a Host header that long is foreign, any other
        // header is passed over.
        {"GET / HTTP/1.1\r\nHost: localhost" + std::string(9000, ' ') + "\r\n\r\n",
         Verdict::foreign},
        {"GET / HTTP/1.1\r\nCookie: " + std::string(9000, 'c') + "\r\nHost: localhost\r\n\r\n",
         Verdict::allowed},
        {"GET / HTTP/1.1\r\nCookie: " + std::string(9000, 'c') + "\r\nHost: evil\r\n\r\n",
         Verdict::foreign},
    };
    for (auto const& c : cases) {
        for (std::size_t split = 0; split <= c.head.size(); split += c.head.size() > 100 ? 97 : 1) {
            server::HostScan hosts;
            hosts.feed(std::string_view(c.head).substr(0, split));
            hosts.feed(std::string_view(c.head).substr(split));
            EXPECT_EQ(hosts.finish(), c.verdict) << c.head.substr(0, 60) << " split at " << split;
        }
    }
    // Until its head has ended, a request is undecided; its end decides.
    server::HostScan hosts;
    EXPECT_EQ(hosts.feed("GET / HTTP/1.1\r\nHost: localhost\r\nHos"), Verdict::undecided);
    EXPECT_EQ(hosts.feed("t: evil"), Verdict::undecided);
    EXPECT_EQ(hosts.finish(), Verdict::foreign);
}

}  // namespace
