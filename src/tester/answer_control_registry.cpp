/*
 * Ties each question type to the functions that build its answer controls, read an answer from
 * them and put one back. All lookups go through one table, so a new type needs a row whose three
 * functions agree on the same controls. For a type not in the table the lookups give null,
 * gathering gives an empty answer and putting does nothing.
 */
#include "tester/answer_control_registry.h"

#include <array>

#include "model/packet.h"

namespace kvelta {

namespace {

// Both select types share one Gather and Put pair. The array size must match the rows: a spare
// element would hold null functions.
const std::array<TAnswerControlEntry, 6> Entries{{
    {qtSelectText, &BuildSelectTextControls, &GatherChoice, &PutChoice},
    {qtSelectPicture, &BuildSelectPictureControls, &GatherChoice, &PutChoice},
    {qtCompletion, &BuildCompletionControls, &GatherCompletion, &PutCompletion},
    {qtMatching, &BuildMatchingControls, &GatherMatching, &PutMatching},
    {qtSequence, &BuildSequenceControls, &GatherSequence, &PutSequence},
    {qtSeveralRight, &BuildSeveralRightControls, &GatherSeveral, &PutSeveral},
}};

}  // namespace

std::span<const TAnswerControlEntry> AnswerControlEntries() { return Entries; }

const TAnswerControlEntry* AnswerControlsFor(std::int8_t type) {
    for (const TAnswerControlEntry& entry : Entries)
        if (entry.Type == type) return &entry;
    return nullptr;
}

TControlFactory FactoryFor(std::int8_t type) {
    const TAnswerControlEntry* entry = AnswerControlsFor(type);
    return entry ? entry->Build : nullptr;
}

TStudentAnswer GatherStudentAnswer(const TQuestProperties& question,
                                   const TAnswerControls& controls, const QWidget& window) {
    TStudentAnswer answer;
    if (const TAnswerControlEntry* entry = AnswerControlsFor(question.Type))
        entry->Gather(question, controls, window, answer);
    return answer;
}

void PutStudentAnswer(const TQuestProperties& question, const TAnswerControls& controls,
                      QWidget& window, const TStudentAnswer& answer) {
    if (const TAnswerControlEntry* entry = AnswerControlsFor(question.Type))
        entry->Put(question, controls, window, answer);
}

}  // namespace kvelta
