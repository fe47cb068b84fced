/*
 * Gives every test an empty data folder and a service over it, and hands requests straight to
 * Handle. SetUp clears the folder and calls Start; a later Start in the same test opens a new
 * service over the same folder, which is how the tests play a restart. Join and the subclasses'
 * helpers send through Call, while the static helpers read replies and build answers. Request
 * times are numbers the tests pass in, counted from T0.
 */
#pragma once
// A class service on the example package in a folder of its own, and the
// calls a pupil's client makes, for the service's core tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/class_service.h"

namespace kvelta::service {

using nlohmann::json;

constexpr std::int64_t T0 = 1'800'000'000'000;

class ClassServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests run in parallel out of each other's
        // folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("kvelta-service-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        Start();
    }
    void TearDown() override {
        service_.reset();
        std::filesystem::remove_all(dir_);
    }
    void Start(TServiceOptions options = {}) {
        // The old service goes first: assigning the new one alone would build it while the old
        // still held the folder.
        service_.reset();
        options.DataDir = dir_;
        service_ = std::make_unique<TClassService>(
            LoadServicePackage(std::filesystem::path(KVELTA_EXAMPLES) / "geography.tst",
                               std::nullopt),
            options, T0);
    }
    TReply Call(const std::string& method, const std::string& path, const json& body = json(),
                const std::string& secret = "", const std::string& address = "10.0.0.5",
                std::int64_t now = T0 + 1000) {
        // No secret gives an empty header, and a null body an empty string, while json::object()
        // is sent as "{}".
        TRequest request{method,
                         path,
                         secret.empty() ? "" : "Bearer " + secret,
                         body.is_null() ? "" : body.dump(),
                         address,
                         now};
        return service_->Handle(request);
    }
    // A refused join is not a failure here: its error body is returned, and `raw` shows the
    // status.
    json Join(const std::string& first, const std::string& last, TReply* raw = nullptr) {
        const TReply reply =
            Call("POST", "/v1/join",
                 {{"code", service_->Code()}, {"first_name", first}, {"last_name", last}});
        if (raw) *raw = reply;
        return json::parse(reply.Body);
    }
    // Gives "" when the reply has no error field.
    static std::string Error(const TReply& reply) {
        return json::parse(reply.Body).value("error", "");
    }
    // The shown letter of the package's letter `original` in a pupil's
    // matching question.
    static std::string Shown(const json& question, const std::string& item) {
        // The place in the pupil's right column makes the letter: index 2 gives "c".
        const auto& right = question["right"];
        for (std::size_t p = 0; p < right.size(); ++p)
            if (right[p] == item) return std::string(1, static_cast<char>('a' + p));
        return "?";
    }
    // Right answers to all eight questions, as this pupil sees them.
    static std::vector<json> RightAnswers(const json& questions) {
        const json& matching = questions[3];
        return {3,
                2,
                "эльбрус",
                json::array({Shown(matching, "Москва-река"), Shown(matching, "Обь"),
                             Shown(matching, "Енисей"), Shown(matching, "Амур")}),
                "2, 3, 4, 1",
                2,
                "Берингов",
                3};
    }

    std::filesystem::path dir_;
    std::unique_ptr<TClassService> service_;
};

}  // namespace kvelta::service
