// Teachers' logins with their own accounts on a school server, beside the
// window's token that the service makes at its start. Every refusal of a
// login reads the same ("неверное имя или пароль") and costs the same
// hashing, so that neither the words nor the time tell which names exist.

#include "platform/secret_string.h"
#include "service/class_service.h"
#include "service/reply_parts.h"
#include "service/session_secret.h"

namespace kvelta::service {

using nlohmann::json;

namespace {

const char* const Bearer = "Bearer ";

}  // namespace

std::string TClassService::AuthorizeTeacher(const TRequest& request) {
    if (teacherHash_.empty() && !accounts_.Any())
        Refuse(403, "no_teacher_session",
               "Действия учителя по сети выключены: служба запущена без сеанса учителя.");
    if (request.Authorization.rfind(Bearer, 0) != 0)
        Refuse(401, "no_teacher_token",
               "Действие учителя без ключа учителя. Откройте окно класса в программе учителя "
               "или войдите со своим именем и паролем.");
    const std::string token = request.Authorization.substr(std::string(Bearer).size());
    if (!teacherHash_.empty() && SameHash(SecretHash(token), teacherHash_)) return {};
    const TTeacherSessions::TLookup found = sessions_.Find(token, request.Now);
    if (found.Found == TTeacherSessions::TFound::Expired)
        Refuse(401, "teacher_session_expired",
               "Сеанс учителя закончился. Войдите снова со своим именем и паролем.");
    if (found.Found == TTeacherSessions::TFound::Valid) {
        const std::string now = accounts_.HashOf(found.Account);
        if (!now.empty() && now == found.AccountHash) return found.Account;
        // Removed, or given a new password, since the login.
        sessions_.Close(token);
        Refuse(401, "teacher_session_expired",
               "Учётная запись учителя удалена или её пароль сменён. Войдите снова.");
    }
    Refuse(401, "bad_teacher_token",
           "Ключ учителя не подходит. Откройте окно класса в программе учителя заново или "
           "войдите со своим именем и паролем.");
}

TReply TClassService::Login(const TRequest& request) {
    if (request.Method != "POST")
        Refuse(405, "bad_method", "Этот запрос делается другим методом HTTP.");
    const json body = ParseBody(request.Body);
    const json& name = Field(body, "name");
    const json& password = Field(body, "password");
    if (!name.is_string() || !password.is_string())
        Refuse(400, "bad_field", "Имя и пароль учителя должны быть текстом.");
    // Longer names are no account's; the cut keeps the limit's table small.
    const std::string who = name.get<std::string>().substr(0, MaxTeacherNameBytes + 1);
    // Counted for every name, known or not, so a refusal here says nothing
    // of which accounts exist.
    if (!loginsByAddress_.Allowed(request.Address, request.Now) ||
        !loginsByName_.Allowed(who, request.Now))
        Refuse(429, "too_many_logins",
               "Слишком много неудачных попыток входа. Подождите 15 минут и повторите.");
    TSecretString secret;
    secret.Text = password.get<std::string>();
    if (!accounts_.Verify(who, secret.Text)) {
        loginsByAddress_.Failed(request.Address, request.Now);
        loginsByName_.Failed(who, request.Now);
        TReply reply =
            JsonReply({{"error", "bad_login"},
                       {"message", "Неверное имя или пароль. Проверьте их и повторите."}},
                      401);
        // Only an account's name is logged: a password typed into the name
        // field must not land in the journal.
        const bool known = !accounts_.HashOf(who).empty();
        reply.Log = "отказ входа учителя" + (known ? ": " + who : std::string()) + " (" +
                    request.Address + ")";
        return reply;
    }
    const std::string token = sessions_.Open(who, accounts_.HashOf(who), request.Now);
    TReply reply = JsonReply(
        {{"session", token}, {"name", who}, {"expires_at", request.Now + TeacherSessionMs}});
    reply.Log = "вход учителя: " + who + " (" + request.Address + ")";
    return reply;
}

TReply TClassService::Logout(const TRequest& request, const std::string& account) {
    if (request.Method != "POST")
        Refuse(405, "bad_method", "Этот запрос делается другим методом HTTP.");
    if (account.empty())
        Refuse(409, "not_a_session",
               "Ключ окна класса действует, пока работает служба: выходить с ним не нужно.");
    sessions_.Close(request.Authorization.substr(std::string(Bearer).size()));
    TReply reply = JsonReply({{"logged_out", true}});
    reply.Log = "выход учителя: " + account + " (" + request.Address + ")";
    return reply;
}

}  // namespace kvelta::service
