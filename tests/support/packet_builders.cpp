/*
 * Builds small question packages in memory and passes them to and from disk through the model's
 * own save and load, converting text between Qt and the model on the way.
 */
#include "support/packet_builders.h"

#include "model/packet_file.h"
#include "platform/qt/model_text.h"
#include "platform/regional_settings.h"

namespace kvelta::test {

TPacketInfo MakePacket(const QString& title, const QString& theme,
                       std::initializer_list<int> types) {
    TPacketInfo packet;
    packet.Title = ToModel(title);
    packet.Theme = ToModel(theme);
    int k = 0;
    for (int type : types) {
        ++k;
        TQuestProperties question = NewQuestion(static_cast<std::int8_t>(type));
        question.Question = ToModel(QStringLiteral("Вопрос %1").arg(k));
        question.RightAnswer = std::to_string(k);
        // The weight follows the question's number too: three types give weights 1, 2 and 3.
        question.Weight = static_cast<float>(k);
        packet.Questions.Append(question);
    }
    // The count is a field of its own beside the list, so it is taken after the last Append; empty
    // `types` leaves it 0.
    packet.Number = packet.Questions.Length();
    return packet;
}

QString WritePacketFile(const QString& fileName, TPacketInfo packet) {
    SavePacket(packet, ToPath(fileName), TRegionalSettings::ForLocale("ru_RU.UTF-8"));
    return fileName;
}

TPacketInfo ReadPacketFile(const QString& fileName) { return LoadPacket(ToPath(fileName)); }

QString QuestionText(const TPacketInfo& packet, int index) {
    return FromModel(packet.Questions[index].Question);
}

}  // namespace kvelta::test
