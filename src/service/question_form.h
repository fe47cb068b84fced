#pragma once
// A question as a pupil receives it: its text, weight and options, never its
// key. A matching question's right column comes in an order of the
// attempt's own, so that a key written in the column's order ("a;b;c") is
// not handed out with it; the pupil's letters are mapped back before the
// answer is checked.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/packet.h"
#include "tester/answer_check.h"

namespace kvelta::service {

// The shown position of each right-column item: Order[shown] = package index.
using TColumnOrder = std::vector<int>;

// The attempt's order of a matching question's right column with `items`
// entries, the same for the same seed and question every time.
TColumnOrder MatchingOrder(const std::string& seed, int question, int items);

// The id a picture option's picture goes by in an attempt: keyed by the
// attempt's seed, so neither its file name nor the same picture under two
// questions shows through, and the same after a restart. `question` and
// `slot` are 0-based.
std::string PictureId(const std::string& seed, int question, int slot);

// The ids of a question's picture slots (empty for other types).
std::vector<std::string> PictureIds(const std::string& seed, const TQuestProperties& question,
                                    int questionIndex);

// The question's JSON (UTF-8) without RightAnswer. `number` is 1-based. A
// picture option carries the id `pictureIds` holds for its slot, and no
// "picture" where it holds none: never the file name, which would tell the
// answer.
nlohmann::json QuestionForm(const TQuestProperties& question, int number,
                            const TColumnOrder& rightOrder,
                            const std::vector<std::string>& pictureIds = {});

// Whether the question has a right column whose order the attempt shuffles.
bool HasRightColumn(const TQuestProperties& question);

// Items of a matching question's right column (what its letters name).
int MatchingRightItems(const TQuestProperties& question);

// The pupil's answer (the JSON "answer" field) as the checking code reads
// it, matching letters mapped back to the package's. TServiceError
// "bad_answer" when it is not an answer of this question's type.
TStudentAnswer ReadAnswer(const TQuestProperties& question, const nlohmann::json& answer,
                          const TColumnOrder& rightOrder);

// Back from the store's text (StoredAnswerText), for an attempt continued after a restart.
TStudentAnswer AnswerFromStored(const TQuestProperties& question, const std::string& text);

}  // namespace kvelta::service
