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

}  // namespace
