/*
 * Builds a three-question package and an attempt in memory; the caller ties them together by
 * passing the package's Hash to SampleAttempt.
 */
#pragma once
// Small packages and attempts for the store tests.

#include <string>

#include "results/results_store.h"

namespace kvelta::results::testing {

inline TPackageSnapshot SamplePackage(const std::string& bytes) {
    TPackageSnapshot package;
    package.Hash = HashBytes(bytes);
    package.Title = "Дроби";
    package.Theme = "Математика, 5 класс";
    package.Questions = {
        {0, "Сколько будет ½ + ½?", "1", 1.0, "1\n2\nтри"},
        {2, "Столица «России»", "Москва", static_cast<double>(0.1f), ""},
        {4, "Порядок", "3,1,2", 2.5, "один\nдва\nтри"},
    };
    return package;
}

inline TAttempt SampleAttempt(const std::string& hash, const std::string& first,
                              const std::string& last) {
    TAttempt attempt;
    attempt.Token = NewToken();
    attempt.Holder = NewToken();
    attempt.PackageHash = hash;
    attempt.FirstName = first;
    attempt.LastName = last;
    attempt.Machine = "класс-7";
    attempt.StartedAt = 1'000'000'000;
    // 10800, three hours in seconds.
    attempt.UtcOffset = 3 * 3600;
    attempt.Progress.Asked = {0};
    return attempt;
}

}  // namespace kvelta::results::testing
