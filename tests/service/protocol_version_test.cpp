// The protocol's version: a request in a version the service does not speak
// is refused with a code for programs and words for people, and changes
// nothing.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/class_service.h"
#include "service_fixture.h"

namespace kvelta::service {
namespace {

TEST_F(ClassServiceTest, AVersionTheServiceDoesNotSpeakIsRefusedAndChangesNothing) {
    const std::string code = service_->Code();
    const json join{{"code", code}, {"first_name", "Пётр"}, {"last_name", "Иванов"}};
    struct {
        const char* path;
        const char* header;
        const char* error;  // "" = served
    } cases[] = {
        {"/v1/info", "", ""},
        {"/v1/info", "1", ""},
        {"/v2/info", "", "unsupported_version"},
        {"/v0/join", "", "unsupported_version"},
        {"/v12/teacher/class", "", "unsupported_version"},
        {"/v2", "", "unsupported_version"},
        {"/v1/info", "2", "unsupported_version"},     // the header and the path disagree
        {"/v1/info", "один", "unsupported_version"},  // no version at all
        {"/videos/x", "", "not_found"},               // not a version
    };
    for (const auto& c : cases) {
        TRequest request{"GET", c.path, "", "", "10.0.0.5", T0 + 1000};
        request.Protocol = c.header;
        const TReply reply = service_->Handle(request);
        EXPECT_EQ(Error(reply), c.error) << c.path << " " << c.header;
        if (std::string(c.error) == "unsupported_version") {
            EXPECT_EQ(reply.Status, 400);
            const std::string message = json::parse(reply.Body)["message"];
            EXPECT_NE(message.find("служба: 1"), std::string::npos) << message;
            EXPECT_EQ(message.find("один"), std::string::npos) << message;
        }
    }
    TRequest request{"POST", "/v2/join", "", join.dump(), "10.0.0.5", T0 + 1000};
    EXPECT_EQ(Error(service_->Handle(request)), "unsupported_version");
    request.Path = "/v1/join";
    request.Protocol = "2";
    EXPECT_EQ(Error(service_->Handle(request)), "unsupported_version");
    EXPECT_EQ(service_->AttemptCount(), 0);
    EXPECT_EQ(json::parse(Call("GET", "/v1/info").Body)["versions"], json::array({"1"}));
}

}  // namespace
}  // namespace kvelta::service
