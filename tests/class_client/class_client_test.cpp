// The pupil's client against the real kvelta-server on 127.0.0.1: a whole
// test taken through a service that is killed and started again (and a
// client closed and opened again) with every answer stored once, and the
// joins that must fail before anything reaches the service.

#include "class_client/class_client.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "class_client/class_pin.h"

using namespace kvelta::class_client;

namespace {

// Runs the event loop while it waits, so timers, signals and network replies in this thread go on;
// a plain sleep would hold them up.
bool WaitUntil(const std::function<bool()>& done, int ms = 20'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met in the very pass that used up the time still counts.
    return done();
}

// kvelta-server in a folder of its own; started again on the same port.
class TServer {
public:
    explicit TServer(QString dir) : dir_(std::move(dir)) {}
    ~TServer() { Kill(); }
    // Starts the process and reads its "key=value" lines until "resumed" comes. The first run asks
    // for port 0, which lets the system choose; the port printed is kept in port_, so a later run
    // listens where the clients already look. A failed assertion here ends only this function, not
    // the test that called it.
    void Start() {
        process_.setProgram(QStringLiteral(KVELTA_SERVER));
        process_.setArguments({"--package", QStringLiteral(KVELTA_EXAMPLES "/geography.tst"),
                               "--listen", QStringLiteral("127.0.0.1:%1").arg(port_), "--data",
                               dir_, "--no-announce"});
        // Appending keeps the messages of earlier runs when a test starts the service again.
        process_.setStandardErrorFile(dir_ + "/stderr.log", QIODevice::Append);
        process_.start();
        ASSERT_TRUE(process_.waitForStarted());
        process_.closeWriteChannel();
        for (;;) {
            // Lines already buffered are taken first, because waitForReadyRead waits for new data
            // and would let them lie. Silence for 20 seconds, or the end of the process, leads to
            // the failure below.
            if (!process_.canReadLine() && !process_.waitForReadyRead(20'000)) break;
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                const qsizetype eq = line.indexOf('=');
                if (eq < 0) continue;
                const QString key = line.left(eq), value = line.mid(eq + 1);
                if (key == "port") port_ = value.toUShort();
                if (key == "code") Code = value;
                if (key == "fingerprint") Fingerprint = value;
                if (key == "pin") Pin = value;
                // Reading stops at this key, so the port, code, fingerprint and pin have to be
                // printed before it.
                if (key == "resumed") return;
            }
        }
        FAIL() << "kvelta-server did not start";
    }
    // Ends the process with no chance to finish its work, as a crash would. Calling it for a
    // process that is not running does nothing, which the destructor relies on after Stop().
    void Kill() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished();
    }
    // Asks the process to end by itself and gives it 30 seconds, unlike Kill().
    void Stop() {
        process_.terminate();
        ASSERT_TRUE(process_.waitForFinished(30'000));
    }
    // The port is known only after the first Start().
    TClassAddress Address(const QString& pin) const { return {"127.0.0.1", port_, pin}; }
    const QString& Dir() const { return dir_; }

    QString Code, Fingerprint, Pin;

private:
    QString dir_;
    quint16 port_ = 0;
    QProcess process_;
};

// The shown letter of the package's `item` in a pupil's matching question.
QString Shown(const QJsonObject& matching, const QString& item) {
    // Letters follow the order in which this pupil got the right column: the item in third place
    // is "c". An item that is not there gives "?", which matches no letter.
    const QJsonArray right = matching.value("right").toArray();
    for (qsizetype p = 0; p < right.size(); ++p)
        if (right[p].toString() == item) return QString(QChar(static_cast<char16_t>('a' + p)));
    return "?";
}

// Right answers to the example's eight questions, as this pupil sees them.
std::vector<QJsonValue> RightAnswers(const QJsonArray& questions) {
    // The list counts from 0, so this is question 4.
    const QJsonObject matching = questions[3].toObject();
    // Entry i answers question i + 1, in the JSON type its kind of question takes: a number, a
    // text or a list of letters. The lower-case "эльбрус" and the spaces in "2, 3, 4, 1" are to
    // count as right too, as the test expects 8 of 8.
    return {3,
            2,
            "эльбрус",
            QJsonArray{Shown(matching, "Москва-река"), Shown(matching, "Обь"),
                       Shown(matching, "Енисей"), Shown(matching, "Амур")},
            "2, 3, 4, 1",
            2,
            "Берингов",
            3};
}

// The answers the store holds for an attempt: (seq, question) per row.
std::vector<std::pair<int, int>> StoredAnswers(const QString& dbFile, const QString& attempt) {
    sqlite3* db = nullptr;
    std::vector<std::pair<int, int>> rows;
    if (sqlite3_open_v2(dbFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and it has to be closed. The
        // empty result then fails the caller's check of the size.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT n.seq, n.question_number FROM answers n JOIN attempts a ON "
                       "a.id = n.attempt_id WHERE a.token = ? ORDER BY n.seq",
                       -1, &statement, nullptr);
    const QByteArray token = attempt.toUtf8();
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy of the token.
    sqlite3_bind_text(statement, 1, token.constData(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows.emplace_back(sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1));
    // The statement goes first: sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Gives each test a running service and a temporary folder that holds both the service's data and
// the clients' queue files.
class ClassClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        server_ = std::make_unique<TServer>(dir_.filePath("service"));
        // Made before the start, since the process's error log is written into this folder.
        QDir().mkpath(server_->Dir());
        server_->Start();
    }
    std::unique_ptr<TClassClient> Client(const QString& pin, const QString& name = "queue.json") {
        auto client = std::make_unique<TClassClient>(server_->Address(pin), dir_.filePath(name));
        // A short retry interval, so that a client finds a restarted service well within
        // WaitUntil's limit.
        client->SetRetryIntervalMs(100);
        QObject::connect(client.get(), &TClassClient::ReplyReceived,
                         [this](const QString& path, const QByteArray& body) {
                             // The reply to the finish is left out because it carries the grade,
                             // one of the words the test looks for in received_.
                             if (path != "/v1/finish") received_ += body;
                         });
        return client;
    }
    // "" on success, else the error the pupil sees.
    static QString Join(TClassClient& client, const QString& code, const QString& first,
                        const QString& last) {
        bool done = false;
        QString error;
        client.Join(code, first, last, [&](const QString& e) {
            error = e;
            done = true;
        });
        // EXPECT and not ASSERT, which can only be used in a function that returns nothing.
        EXPECT_TRUE(WaitUntil([&] { return done; }));
        return error;
    }

    // Declared before server_ and so destroyed after it: the process is gone by the time its
    // folder is removed.
    QTemporaryDir dir_;
    std::unique_ptr<TServer> server_;
    QByteArray received_;  // every reply before the finish
};

// One attempt goes through three stretches: questions 1 and 2 with the service up, 3 to 5 with it
// killed under a living client, and 6 to 8 with both the service and the client gone before
// sending. The store must end up with each answer once, in the order given.
TEST_F(ClassClientTest, AnswersGivenWhileTheServiceIsAwayAreStoredOnce) {
    auto client = Client(server_->Fingerprint);
    ASSERT_EQ(Join(*client, server_->Code, "Пётр", "Иванов"), "");
    ASSERT_EQ(client->Questions().size(), 8);
    const QString attempt = client->Attempt();
    const std::vector<QJsonValue> answers = RightAnswers(client->Questions());
    // Takes question numbers from 1, hence answers[q - 1].
    const auto answer = [&](int from, int to) {
        for (int q = from; q <= to; ++q) {
            QString error;
            ASSERT_TRUE(client->Answer(q, answers[q - 1], 0, &error)) << error.toStdString();
        }
    };

    answer(1, 2);
    // The queue is emptied first, so that the later counts hold only answers given while the
    // service is away.
    ASSERT_TRUE(WaitUntil([&] { return client->PendingAnswers() == 0; }));

    // A picture option's picture, by the id the question gives, byte for byte.
    QFile flag(QStringLiteral(KVELTA_EXAMPLES "/flag_russia.bmp"));
    ASSERT_TRUE(flag.open(QIODevice::ReadOnly));
    QByteArray picture;
    bool fetched = false;
    const QJsonArray options = client->Questions()[1].toObject().value("options").toArray();
    ASSERT_EQ(options.size(), 2);
    ASSERT_EQ(options[1].toObject().value("number").toInt(), 2);
    const QString id = options[1].toObject().value("picture").toString();
    // The picture's id must not hint at the file's name, which would give the answer away.
    EXPECT_FALSE(id.contains(QStringLiteral("flag"), Qt::CaseInsensitive)) << id.toStdString();
    client->Picture(id, [&](const QByteArray& data, const QString&) {
        picture = data;
        fetched = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return fetched; }));
    EXPECT_EQ(picture, flag.readAll());

    // The service dies: answers are still taken at once and kept.
    server_->Kill();
    answer(3, 5);
    EXPECT_GE(client->PendingAnswers(), 2);
    // Restarting only after the client has noticed the loss makes sure that its way back is tested
    // too.
    ASSERT_TRUE(WaitUntil([&] { return !client->Reachable(); }));
    server_->Start();
    ASSERT_TRUE(WaitUntil([&] { return client->PendingAnswers() == 0; }));
    EXPECT_TRUE(client->Reachable());

    // Away again, and this time the pupil's application is closed too: the
    // kept answers go out from the file when it is opened again.
    server_->Kill();
    answer(6, 8);
    // The event loop does not run between the answers and this check, so all three are still
    // waiting.
    ASSERT_EQ(client->PendingAnswers(), 3);
    // The old client is destroyed before another is made on the same queue.json.
    client.reset();
    server_->Start();
    // The pin is left empty and only the queue file's name is the same, so Resume has to go by
    // what that file kept.
    client = Client({});
    bool resumed = false;
    QString error;
    client->Resume([&](const QString& e) {
        error = e;
        resumed = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return resumed; }));
    EXPECT_EQ(error, "");
    // The same attempt goes on; a new one would split the answers between two.
    EXPECT_EQ(client->Attempt(), attempt);

    bool finished = false;
    TClassResult result;
    client->Finish([&](const TClassResult& r, const QString& e) {
        result = r;
        error = e;
        finished = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_EQ(error, "");
    EXPECT_EQ(result.Right, 8);
    EXPECT_EQ(result.Questions, 8);
    EXPECT_EQ(result.Grade, "5");
    EXPECT_TRUE(result.Review.isEmpty());  // the teacher did not allow the review
    // A finished attempt leaves no queue behind to be resumed.
    EXPECT_FALSE(QFile::exists(dir_.filePath("queue.json")));

    // Before the finish nothing the pupil's machine received held a key.
    for (const char* key : {"Эльбрус", "Берингов", "2,3,4,1", "right_answer", "grade", "score"})
        EXPECT_FALSE(received_.contains(key)) << key;

    // The service is stopped in an orderly way before its database is read.
    server_->Stop();
    const auto stored = StoredAnswers(server_->Dir() + "/results.sqlite", attempt);
    // An ASSERT, because the loop below reads stored[0] to stored[7].
    ASSERT_EQ(stored.size(), 8u);
    // Sequence numbers count from 0 and questions from 1, so the third row is (2, 3). A doubled,
    // lost or reordered answer breaks the match.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(stored[i], std::make_pair(i, i + 1));
}

TEST_F(ClassClientTest, JoinsThatMustFail) {
    // Well-formed pins that belong to another certificate: 64 hex digits and the base64 of 32
    // bytes are both the size of a SHA-256 hash. The refusal thus comes from the comparison and
    // not from the format.
    const QString otherFingerprint = NormalizedPin(QString(64, 'A'));
    const QString otherPin = "sha256//" + QString::fromLatin1(QByteArray(32, 'x').toBase64());
    struct TCase {
        const char* What;
        QString Pin;
        QString Code;
        const char* Said;  // a part of the pupil's message
    } cases[] = {
        {"a wrong class code", server_->Fingerprint, "000000", "код"},
        {"another certificate's fingerprint", otherFingerprint, server_->Code, "Сертификат"},
        {"another public key", otherPin, server_->Code, "Сертификат"},
        {"no pin at all", "", server_->Code, "отпечаток"},
    };
    // Should the service's own code happen to be 000000, the case takes another so that it stays
    // wrong.
    if (server_->Code == "000000") cases[0].Code = "111111";
    for (const TCase& c : cases) {
        // Each case has a queue file of its own, so nothing left by one can affect the next.
        auto client = Client(c.Pin, QString("queue-%1.json").arg(c.What));
        const QString error = Join(*client, c.Code, "Анна", "Ким");
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Said)))
            << c.What << ": " << error.toStdString();
        EXPECT_TRUE(client->Attempt().isEmpty()) << c.What;
    }
    // None of them got through: the same pupil still joins, with either form of pin.
    auto byPin = Client(server_->Pin, "queue-pin.json");
    EXPECT_EQ(Join(*byPin, server_->Code, "Анна", "Ким"), "");
    // The fingerprint is also accepted in lower case and without its colons.
    auto byFingerprint = Client(server_->Fingerprint.toLower().remove(':'), "queue-fp.json");
    EXPECT_EQ(Join(*byFingerprint, server_->Code, "Олег", "Ким"), "");
}

// A missing port becomes 8443, and the path and fragment of an https address are dropped. Plain
// http, an empty text and a port above 65535 are refused.
TEST(ClassAddressTest, TypedAddresses) {
    const struct {
        const char* Text;
        const char* Host;
        int Port;
    } cases[] = {
        {"192.168.10.5:8443", "192.168.10.5", 8443},
        {" school.local ", "school.local", 8443},
        {"https://192.168.10.5:9000/#code=123456", "192.168.10.5", 9000},
        {"[fe80::1]:8443", "fe80::1", 8443},
        {"http://192.168.10.5:8443", "", 0},
        {"", "", 0},
        {"host:99999", "", 0},
    };
    for (const auto& c : cases) {
        const TClassAddress address = ParseClassAddress(QString::fromUtf8(c.Text));
        EXPECT_EQ(address.Host, c.Host) << c.Text;
        // An empty Host marks a refused text, for which the port is not compared.
        if (*c.Host) {
            EXPECT_EQ(address.Port, c.Port) << c.Text;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before the tests use the event loop, processes or the network, and lives until
    // they have run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
