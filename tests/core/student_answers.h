#pragma once
// What a pupil gave, as the tester window gathers it, for the tests of the
// answer check, the answer sheet and the review.

#include <string>
#include <utility>
#include <vector>

#include "tester/answer_check.h"

namespace kvelta::test {

inline TStudentAnswer Slot(int slot) {
    TStudentAnswer a;
    a.CheckedSlot = slot;
    return a;
}

inline TStudentAnswer Text(std::string text) {
    TStudentAnswer a;
    a.Text = std::move(text);
    return a;
}

inline TStudentAnswer Texts(std::vector<std::string> texts) {
    TStudentAnswer a;
    a.Texts = std::move(texts);
    return a;
}

}  // namespace kvelta::test
