/*
 * Builds a fixed-size window from pixel coordinates and lends it to the verification and
 * correction passes as their port to the controls. A click goes through runClickHandler, which
 * puts up the wait cursor, calls the handler and turns an exception into an error box. The handler
 * gives its pass the window itself, the database objects and the pass state, and the pass reaches
 * the controls through the port's overrides. Those look the widget up by its Control value in edit
 * and label, so the constructor has to create the widgets before a pass can run.
 */
#include "window/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <exception>

#include "passes/CorrectionJournal.h"
#include "passes/CorrectionPass.h"
#include "passes/VerificationPass.h"
#include "platform/Version.h"

using conferez::Control;

namespace {

// The size of the drawn layout in pixels. The constructor fixes the window to it and changeEvent
// returns to it, so both must use the same constants.
constexpr int kClientWidth = 644;
constexpr int kClientHeight = 272;
constexpr int kCaptionHeight = 16;

// Tahoma at 13 pixels, the face the layout was drawn for. Where it is missing, a face of about
// the same width at a size that keeps every caption inside its column; the date picker, whose
// drop-down button leaves little room, may need a pixel less to show the whole year.
struct WindowFont {
    QFont font;
    int datePixelSize;
};

WindowFont windowFont() {
    struct Face {
        const char* family;
        int pixelSize, datePixelSize;
    };
    const QStringList installed = QFontDatabase::families();
    // The first installed face in this order wins. A machine with Tahoma gets 13 pixels for both
    // sizes; one with only DejaVu Sans gets 12 for the text and 11 for the date.
    for (const Face& face : {Face{"Tahoma", 13, 13}, Face{"Liberation Sans", 13, 12},
                             Face{"DejaVu Sans Condensed", 13, 12}, Face{"DejaVu Sans", 12, 11}}) {
        if (installed.contains(QString::fromLatin1(face.family), Qt::CaseInsensitive)) {
            QFont font(QString::fromLatin1(face.family));
            font.setPixelSize(face.pixelSize);
            return {font, face.datePixelSize};
        }
    }
    // With none of the faces installed, the application's default font is used at the smallest
    // sizes of the table, because its width is not known here.
    QFont font;
    font.setPixelSize(12);
    return {font, 11};
}

// A date picker that Tab leaves, like every other control, instead of walking through the day,
// month and year (the arrow keys still do that).
class DatePicker : public QDateEdit {
  public:
    using QDateEdit::QDateEdit;

  protected:
    // Goes past QDateTimeEdit's version, which would first step through the sections of the date,
    // straight to QWidget's, which moves to the next control.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// Reads the bytes as UTF-8 and by length, so a zero byte inside the text does not end it early.
QString fromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// CustomizeWindowHint drops the default title bar hints, so only the listed ones apply and there
// is no maximise button. ownBoxes_ must stay declared before boxes_ in the class: members are
// initialised in declaration order, and boxes_ takes its pointer from ownBoxes_ when the caller
// passes null.
TForm1::TForm1(const std::string& defaultPassword, conferez::MessageBoxes* boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ownBoxes_(boxes ? nullptr : std::make_unique<conferez::QtMessageBoxes>()),
      boxes_(boxes ? boxes : ownBoxes_.get()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Verificação de Movimentação ECF"));
    const WindowFont fonts = windowFont();
    setFont(fonts.font);
    setFixedSize(kClientWidth, kClientHeight);
    move(0, 0);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, kClientWidth, 51);
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setFrameShadow(QFrame::Raised);
    // The rectangles are those of the edits, relative to the panel. A top of 21 leaves room for
    // the 16 pixel caption that labelledEdit puts above, at 5.
    edtHostNameDestino = labelledEdit(Panel2, "edtHostNameDestino", QStringLiteral("Host Name"),
                                      {3, 21, 156, 24}, false);
    edtUsuarioDestino = labelledEdit(Panel2, "edtUsuarioDestino", QStringLiteral("Usuário"),
                                     {163, 21, 106, 24}, false);
    edtSenhaDestino =
        labelledEdit(Panel2, "edtSenhaDestino", QStringLiteral("Senha"), {275, 21, 159, 24}, false);
    edtSenhaDestino->setEchoMode(QLineEdit::Password);
    edtSenhaDestino->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
    edtDBDestino = labelledEdit(Panel2, "edtDBDestino", QStringLiteral("Data Base"),
                                {437, 21, 196, 24}, false);
    edtHostNameDestino->setText(QStringLiteral("localhost"));
    edtUsuarioDestino->setText(QStringLiteral("root"));
    edtSenhaDestino->setText(fromStd(defaultPassword));
    edtDBDestino->setText(QStringLiteral("quorel_s"));

    DateTimePicker1 = new DatePicker(QDate(2017, 1, 13), this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setGeometry(5, 73, 86, 24);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DateTimePicker1->setCalendarPopup(true);
    // The locale gives the popup calendar its Portuguese month and day names; the order of the
    // digits comes from the display format set above.
    DateTimePicker1->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QFont dateFont = fonts.font;
    dateFont.setPixelSize(fonts.datePixelSize);
    // A font set on the picker itself takes precedence over the window's font, which it would
    // otherwise inherit.
    DateTimePicker1->setFont(dateFont);

    edtNumero = new QLineEdit(this);
    edtNumero->setObjectName(QStringLiteral("edtNumero"));
    edtNumero->setGeometry(97, 72, 156, 24);

    rgIAT = new QGroupBox(QStringLiteral("IAT"), this);
    rgIAT->setObjectName(QStringLiteral("rgIAT"));
    rgIAT->setGeometry(259, 57, 248, 40);
    rgIAT->setToolTip(QStringLiteral("Daruma: Arredondamento; Bematech: Truncamento"));
    const QString items[] = {QStringLiteral("Arredondamento"), QStringLiteral("Truncamento")};
    for (int i = 0; i < 2; ++i) {
        // Radio buttons with the same parent exclude each other, so the group box needs no further
        // wiring. The position in items is the number iatIndex returns, so reordering the captions
        // would change what that number means.
        rgIATItems[i] = new QRadioButton(items[i], rgIAT);
        rgIATItems[i]->setObjectName(QStringLiteral("rgIAT_%1").arg(i));
        rgIATItems[i]->setGeometry(i == 0 ? QRect(6, 17, 124, 19) : QRect(130, 17, 114, 19));
    }
    rgIATItems[0]->setChecked(true);

    CheckBox1 = new QCheckBox(QStringLiteral("Cupons Faltando"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(513, 54, 121, 17);

    Button1 = new QPushButton(QStringLiteral("Filtrar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(513, 72, 121, 25);

    // The two rows of amounts share five columns, each 121 wide with a gap of 6: 5 + 121 + 6 gives
    // 132, the left edge of the second column.
    edtVBECF = labelledEdit(this, "edtVBECF", QStringLiteral("VB ECF"), {5, 122, 121, 24}, true);
    edtCanECF = labelledEdit(this, "edtCanECF", QStringLiteral("Cancelamentos ECF"),
                             {132, 122, 121, 24}, true);
    edtDescECF = labelledEdit(this, "edtDescECF", QStringLiteral("Descontos ECF"),
                              {259, 122, 121, 24}, true);
    edtAcresECF = labelledEdit(this, "edtAcresECF", QStringLiteral("Acréscimos ECF"),
                               {386, 122, 121, 24}, true);
    edtLiquidoECF = labelledEdit(this, "edtLiquidoECF", QStringLiteral("Líquido ECF"),
                                 {513, 122, 121, 24}, true);
    edtVB = labelledEdit(this, "edtVB", QStringLiteral("VB"), {5, 177, 121, 24}, true);
    edtCan =
        labelledEdit(this, "edtCan", QStringLiteral("Cancelamentos"), {132, 177, 121, 24}, true);
    edtDesc = labelledEdit(this, "edtDesc", QStringLiteral("Descontos"), {259, 177, 121, 24}, true);
    edtAcres =
        labelledEdit(this, "edtAcres", QStringLiteral("Acréscimos"), {386, 177, 121, 24}, true);
    edtLiquido =
        labelledEdit(this, "edtLiquido", QStringLiteral("Líquido"), {513, 177, 121, 24}, true);

    // Each label starts right under the lower row of edits, at 177 + 24 = 201. Its right edge is
    // what counts, since setDifferenceCaption moves the left one: for lVB, 101 + 25 = 126, which
    // is also where edtVB ends (5 + 121).
    lVB = differenceLabel("lVB", {101, 201, 25, 16});
    lCanc = differenceLabel("lCanc", {228, 201, 25, 16});
    lDesc = differenceLabel("lDesc", {355, 201, 25, 16});
    lAcres = differenceLabel("lAcres", {482, 201, 25, 16});
    lLiquido = differenceLabel("lLiquido", {611, 201, 25, 16});

    Button2 = new QPushButton(QStringLiteral("Corrigir"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(513, 239, 120, 25);

    // The about line: the program and its version, in the free corner at the bottom left.
    lVersao =
        new QLabel(QStringLiteral("conferez %1").arg(QLatin1String(conferez::kVersion)), this);
    lVersao->setObjectName(QStringLiteral("lVersao"));
    lVersao->setGeometry(5, 248, 200, 16);
    lVersao->setEnabled(false);

    // The keyboard order: the command first, then the question (date, serial number), the
    // answers, the connection, and the rarely changed switches last.
    QWidget* const tabOrder[] = {Button1,
                                 DateTimePicker1,
                                 edtNumero,
                                 edtVB,
                                 edtCan,
                                 edtDesc,
                                 edtAcres,
                                 edtLiquido,
                                 edtVBECF,
                                 edtCanECF,
                                 edtDescECF,
                                 edtAcresECF,
                                 edtLiquidoECF,
                                 edtHostNameDestino,
                                 edtUsuarioDestino,
                                 edtSenhaDestino,
                                 edtDBDestino,
                                 rgIATItems[0],
                                 rgIATItems[1],
                                 Button2,
                                 CheckBox1};
    // Each call puts one control right after its predecessor, so the chain must be built from
    // front to back. The loop starts at 1 because the first entry has no predecessor.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    Button1->setFocus(Qt::OtherFocusReason);

    // Only stores the password the edit starts with. No signal ties the edit to the connection, so
    // typing alone does not change it here.
    database_.ZConnection1.setPassword(defaultPassword);

    // The buttons do not call the handlers directly: an exception must not escape from a slot into
    // Qt's event loop, and runClickHandler stops it.
    connect(Button1, &QPushButton::clicked, this,
            [this] { runClickHandler(&TForm1::Button1Click, Button1); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { runClickHandler(&TForm1::Button2Click, Button2); });
}

// The raw widget pointers need no delete. Each widget has the window, the panel or the group box
// as its parent, and Qt deletes children with their parent.
TForm1::~TForm1() = default;

// The size is fixed: a request to maximise or fill the screen (from a window manager that does
// not honour the fixed size) is turned back into the normal state.
void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    constexpr Qt::WindowStates kLarger = Qt::WindowMaximized | Qt::WindowFullScreen;
    // Testing the current state as well as the event type ends the recursion: setWindowState below
    // causes another WindowStateChange, but by then neither flag is set. Only these two flags are
    // cleared, so a minimised window stays minimised.
    if (event->type() == QEvent::WindowStateChange && (windowState() & kLarger)) {
        setWindowState(windowState() & ~kLarger);
        resize(kClientWidth, kClientHeight);
    }
}

// geometry is that of the edit alone; the caption takes the 16 pixels above it, which the caller
// must leave free. For {5, 122, 121, 24} the label lies at 5, 106 with the same width. The label
// is named after the edit with "Label" appended, so findChild can tell them apart.
QLineEdit* TForm1::labelledEdit(QWidget* parent, const char* name, const QString& caption,
                                const QRect& geometry, bool rightAligned) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry.left(), geometry.top() - kCaptionHeight, geometry.width(),
                       kCaptionHeight);
    label->setBuddy(edit);
    if (rightAligned) {
        // Amounts read right to left: numbers and their captions line up on the right edge.
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    } else {
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    }
    return edit;
}

QLabel* TForm1::differenceLabel(const char* name, const QRect& geometry) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(geometry);
    // Must come after setGeometry, because setDifferenceCaption takes the right edge it keeps from
    // the label's current geometry.
    setDifferenceCaption(label, QStringLiteral("0,00"));
    return label;
}

// A difference label sizes itself to its text and keeps its right edge under the right edge of
// its amount edit, so a long difference grows to the left instead of being cut.
void TForm1::setDifferenceCaption(QLabel* label, const QString& caption) {
    constexpr int kMinimumWidth = 25;
    // QRect::right() is left + width - 1, hence the + 1 when the left edge is worked out again. A
    // label at 101 with width 25 has right 125; a caption 40 pixels wide moves it to 125 - 40 + 1
    // = 86, and right is still 125. A shorter caption later shrinks it back, but not below the
    // minimum width.
    const int right = label->geometry().right();
    const int width = std::max(kMinimumWidth, label->fontMetrics().horizontalAdvance(caption));
    label->setText(caption);
    label->setGeometry(right - width + 1, label->y(), width, label->height());
}

// Called directly, this shows no wait cursor and lets the pass's exceptions through;
// runClickHandler adds both for the button.
void TForm1::Button1Click(QObject* /*Sender*/) {
    conferez::runVerificationPass(*this, database_, state_);
}

// The journal path is chosen at each click, so a file given to setJournalFile after construction
// counts from the next click on. An empty path means the default file.
void TForm1::Button2Click(QObject* /*Sender*/) {
    // Every store is journaled before it is sent; without a journal nothing is written.
    conferez::runJournaledCorrectionPass(
        *this, database_, state_,
        journalFile_.empty() ? conferez::defaultJournalFile() : journalFile_);
}

// The wait cursor over the whole application from a click until its handler ends or its first
// box opens, whichever comes first; restored however the handler ends.
class TForm1::WaitCursor {
  public:
    // slot is the window's waitCursor_, held by reference so that this object can enter itself
    // there for showMessage to find. outer_ remembers the previous entry, so handlers that nest
    // put back each other's pointer in the right order.
    explicit WaitCursor(WaitCursor*& slot) : slot_(slot), outer_(slot) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        slot_ = this;
    }
    ~WaitCursor() {
        restore();
        // Without this the window would keep a pointer to a destroyed object, and the next
        // showMessage would use it.
        slot_ = outer_;
    }
    // A copy would have its own shown_ flag and take a second cursor off Qt's stack.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void restore() {
        // Qt keeps override cursors on a stack, so one set must be matched by exactly one restore.
        // The flag turns the destructor's call into a no-op when a box has already restored the
        // cursor.
        if (shown_) {
            shown_ = false;
            QApplication::restoreOverrideCursor();
        }
    }

  private:
    WaitCursor*& slot_;
    WaitCursor* outer_;
    bool shown_ = true;
};

// The one place where errors are caught: the handler ends, the error box shows the message, and
// the window stays usable with whatever the handler had written.
void TForm1::runClickHandler(void (TForm1::*handler)(QObject*), QObject* sender) {
    // Declared outside the block so that the text outlives both the exception and the wait cursor.
    QString message;
    {
        // The inner block ends before the error box opens, so the normal cursor is back while the
        // operator reads it.
        WaitCursor waiting(waitCursor_);
        try {
            (this->*handler)(sender);
            // A handler that succeeds leaves here, with the destructor restoring the cursor; only
            // a caught exception reaches the box below.
            return;
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
            message = QStringLiteral("Unknown error");
        }
    }
    // errorBoxText completes the sentence: "Unknown error" is shown as "Unknown error."
    boxes_->error(this, conferez::kProgramName, conferez::errorBoxText(message));
}

// Null means that the control is not an edit, which text and setText rely on to turn to label
// instead. A new edit in the port needs a case here, or it would be taken for a label.
QLineEdit* TForm1::edit(Control c) const {
    switch (c) {
        case Control::edtHostNameDestino:
            return edtHostNameDestino;
        case Control::edtUsuarioDestino:
            return edtUsuarioDestino;
        case Control::edtSenhaDestino:
            return edtSenhaDestino;
        case Control::edtDBDestino:
            return edtDBDestino;
        case Control::edtNumero:
            return edtNumero;
        case Control::edtVBECF:
            return edtVBECF;
        case Control::edtCanECF:
            return edtCanECF;
        case Control::edtDescECF:
            return edtDescECF;
        case Control::edtAcresECF:
            return edtAcresECF;
        case Control::edtLiquidoECF:
            return edtLiquidoECF;
        case Control::edtVB:
            return edtVB;
        case Control::edtCan:
            return edtCan;
        case Control::edtDesc:
            return edtDesc;
        case Control::edtAcres:
            return edtAcres;
        case Control::edtLiquido:
            return edtLiquido;
        default:
            return nullptr;
    }
}

// The counterpart of edit for the difference labels, null for any other control; setHint uses that
// null to fall back to edit.
QLabel* TForm1::label(Control c) const {
    switch (c) {
        case Control::lVB:
            return lVB;
        case Control::lCanc:
            return lCanc;
        case Control::lDesc:
            return lDesc;
        case Control::lAcres:
            return lAcres;
        case Control::lLiquido:
            return lLiquido;
        default:
            return nullptr;
    }
}

// c must name an edit or a difference label, because the result of label is used unchecked. The
// same holds for setText and setHint.
std::string TForm1::text(Control c) {
    if (QLineEdit* e = edit(c))
        return e->text().toStdString();
    return label(c)->text().toStdString();
}

// Labels go through setDifferenceCaption rather than a plain setText, so that their width follows
// the new text.
void TForm1::setText(Control c, const std::string& text) {
    if (QLineEdit* e = edit(c))
        e->setText(fromStd(text));
    else
        setDifferenceCaption(label(c), fromStd(text));
}

// c must name an edit; the labels have no colour here. The edit's own palette is copied and only
// its text role changed, in all colour groups, so the background stays as it was.
void TForm1::setTextColor(Control c, conferez::Rgb colour) {
    QLineEdit* e = edit(c);
    QPalette palette = e->palette();
    palette.setColor(QPalette::Text, QColor(colour.red, colour.green, colour.blue));
    e->setPalette(palette);
}

void TForm1::setHint(Control c, const std::string& hint) {
    // The cast gives both branches of the conditional a common type, since QLabel and QLineEdit
    // pointers do not convert to each other.
    QWidget* widget = label(c) ? static_cast<QWidget*>(label(c)) : edit(c);
    widget->setToolTip(fromStd(hint));
}

void TForm1::showMessage(const std::string& message) {
    // Null when no click handler is running. Once restored, the wait cursor does not return after
    // the box closes, even if the handler works on.
    if (waitCursor_)
        waitCursor_->restore();
    boxes_->information(this, conferez::kProgramName, fromStd(message));
}

void TForm1::focusDate() {
    DateTimePicker1->setFocus(Qt::OtherFocusReason);
}

// QDate counts months from 1, so the picker's initial date comes out as {2017, 1, 13}.
conferez::CalendarDate TForm1::date() {
    const QDate d = DateTimePicker1->date();
    return {d.year(), d.month(), d.day()};
}

// Gives 0 for Arredondamento and 1 for Truncamento. The constructor checks the first button and
// the two exclude each other, so a click can only move the choice; -1 stands for neither being
// checked.
int TForm1::iatIndex() {
    for (int i = 0; i < 2; ++i) {
        if (rgIATItems[i]->isChecked())
            return i;
    }
    return -1;
}

bool TForm1::missingCouponsChecked() {
    return CheckBox1->isChecked();
}
