#pragma once
// The sixteen windows, created once at start-up in a fixed order and living
// until the end of the run. Every window is given this table so it can reach
// the others by the names they have always had.

namespace kvelta {

class TfrmMain;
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

struct TForms {
    TfrmMain* frmMain = nullptr;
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
};

}  // namespace kvelta
