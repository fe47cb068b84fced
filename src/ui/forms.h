#pragma once
// The sixteen windows, created once at start-up in a fixed order and living
// until the end of the run. Every window is given this table so it can reach
// the others by the names they have always had.

namespace kvelta {

class IMainCommands;
class IQuestionTree;
class TPasswordDlg;
class TfrmQuestionList;
class TOKBottomDlg;
class TdlgTypeQuestion;
class TfrmSelectText;
class TAboutBox;
class TfrmSelectPicture;
class TfrmLogin;
class TfrmTester;
class TfrmSoot;
class TfrmPosled;
class TfrmOptions;
class TfrmResult;
class TPictureViewer;
class TfrmDopoln;
class TfrmSeveralRight;

struct TForms {
    // The main window is the application, above every other window: they
    // reach it by the commands it offers them.
    IMainCommands* frmMain = nullptr;
    TPasswordDlg* PasswordDlg = nullptr;
    TfrmQuestionList* frmQuestionList = nullptr;
    TOKBottomDlg* OKBottomDlg = nullptr;
    TdlgTypeQuestion* dlgTypeQuestion = nullptr;
    TfrmSelectText* frmSelectText = nullptr;
    TAboutBox* AboutBox = nullptr;
    TfrmSelectPicture* frmSelectPicture = nullptr;
    TfrmLogin* frmLogin = nullptr;
    TfrmTester* frmTester = nullptr;
    TfrmSoot* frmSoot = nullptr;
    TfrmPosled* frmPosled = nullptr;
    TfrmOptions* frmOptions = nullptr;
    TfrmResult* frmResult = nullptr;
    TPictureViewer* PictureViewer = nullptr;
    TfrmDopoln* frmDopoln = nullptr;
    TfrmSeveralRight* frmSeveralRight = nullptr;

    // frmQuestionList as the editing pages, which are below it, see it.
    IQuestionTree* QuestionTree = nullptr;
};

}  // namespace kvelta
