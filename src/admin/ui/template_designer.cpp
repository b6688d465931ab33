/*
 * Lets the user arrange the fields of a print template on a picture of the page, by dragging boxes
 * or by typing in a side panel. The design object holds the truth: each edit is offered to it, and
 * then rebuildPage() draws the scene, field list and paper controls afresh from whatever it holds,
 * so a refused edit disappears from view. A field is known by its index, which is the same in
 * design_.fields(), boxes_ and the list. While code fills the controls, filling_ is set so that
 * their change signals are not taken for edits. The design's text is compared with savedText_ to
 * tell whether there is anything to save.
 */
#include "admin/ui/template_designer.h"

#include "app/session.h"
#include "platform/prompter.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPen>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

constexpr qreal kHandleMm = 3; // the corner that resizes a box
const QString kCustomPaper = QStringLiteral("自定义");

// Keyboard tracking is off so that a typed 12.5 is reported once, when finished, and not as 1, 12
// and 12.5, each of which would rebuild the page.
QDoubleSpinBox *millimetres(QWidget *parent, const char *name, qreal max) {
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, max);
    box->setDecimals(2);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" 毫米"));
    box->setKeyboardTracking(false);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Otherwise Enter in one of the panel's fields could press a button of the dialog.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// A field on the page: dragged to move, dragged by its lower right corner to
// resize. The designer is told when the mouse is let go.
class FieldBox : public QGraphicsRectItem {
  public:
    // The rectangle starts at the item's own origin and its place on the page is kept in pos().
    // Dragging thus changes pos() alone and resizing changes the rectangle alone.
    FieldBox(int field, const QRectF &mm, const QString &caption, std::function<void(int, QRectF)> moved)
        : QGraphicsRectItem(QRectF(QPointF(), mm.size())), field_(field), moved_(std::move(moved)) {
        setPos(mm.topLeft());
        setFlags(ItemIsMovable | ItemIsSelectable);
        QPen pen(QColor(0x20, 0x60, 0xc0));
        // A cosmetic pen keeps its width in pixels; otherwise the view's scale would draw a width
        // of 1 as a full millimetre.
        pen.setCosmetic(true);
        pen.setStyle(Qt::DashLine);
        setPen(pen);
        // Nearly transparent, so that a scanned form stays readable under the box.
        setBrush(QColor(0x20, 0x60, 0xc0, 30));
        label_ = new QGraphicsSimpleTextItem(caption, this);
        QFont font = label_->font();
        font.setPointSizeF(2.2); // scene units are millimetres
        label_->setFont(font);
        label_->setBrush(QColor(0x20, 0x40, 0x80));
    }
    // Measured from the corner of the paper, not from the margins as the template counts.
    QRectF boxMm() const { return QRectF(pos(), rect().size()); }

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override {
        const QPointF p = event->pos();
        // On a 40 × 10 box the corner is where x is above 37 and y above 7. A box no larger than 3
        // mm each way is all corner and can only be resized.
        resizing_ = p.x() > rect().width() - kHandleMm && p.y() > rect().height() - kHandleMm;
        QGraphicsRectItem::mousePressEvent(event);
    }
    // While resizing, the base class is left out, as it would move the box along with the mouse.
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override {
        if (!resizing_) {
            QGraphicsRectItem::mouseMoveEvent(event);
            return;
        }
        const QPointF p = event->pos();
        // At least 1 mm each way, so a box dragged past its own corner does not vanish or turn
        // inside out.
        setRect(QRectF(0, 0, std::max<qreal>(p.x(), 1), std::max<qreal>(p.y(), 1)));
    }
    // The callback also runs after a plain click with no movement; that is how clicking a box
    // brings its field into the side panel.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override {
        QGraphicsRectItem::mouseReleaseEvent(event);
        resizing_ = false;
        moved_(field_, boxMm());
    }

  private:
    int field_;
    std::function<void(int, QRectF)> moved_;
    QGraphicsSimpleTextItem *label_;
    bool resizing_ = false;
};

// The parameter has been moved from by the time path_ and savedText_ are set, so both read
// design_. This needs design_ to be declared before them in the class.
TemplateDesigner::TemplateDesigner(Session &session, ReportViewer &viewer, TemplateDesign design,
                                   QWidget *parent)
    : QDialog(parent), session_(session), rules_(session, viewer), design_(std::move(design)),
      path_(design_.reportTemplate().fileName), savedText_(design_.text()) {
    setObjectName(QStringLiteral("TFrmDesign"));
    setWindowTitle(QStringLiteral("打印模板设计 - %1").arg(QDir::toNativeSeparators(path_)));
    resize(1100, 760);

    scene_ = new QGraphicsScene(this);
    pageView_ = new QGraphicsView(scene_, this);
    pageView_->setObjectName(QStringLiteral("PageView"));
    pageView_->setBackgroundBrush(QColor(0x80, 0x80, 0x80));
    pageView_->setRenderHint(QPainter::Antialiasing);
    // Millimetres at the screen's own size.
    const qreal pxPerMm = logicalDpiX() / 25.4;
    pageView_->setTransform(QTransform::fromScale(pxPerMm, pxPerMm));

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("LblStatus"));
    auto *left = new QVBoxLayout;
    left->addWidget(pageView_, 1);
    left->addWidget(status_);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(sidePanel());

    // The side panel must exist by now, because the rebuild fills its list and paper controls.
    // Selection comes after it, once there are boxes to select; -1 stands for a template without
    // fields.
    rebuildPage();
    selectField(design_.fields().empty() ? -1 : 0);
}

TemplateDesigner::~TemplateDesigner() = default;

// Creates the controls and fills the fixed lists before connecting any signal, so adding the
// entries does not count as an edit.
QWidget *TemplateDesigner::sidePanel() {
    auto *panel = new QWidget(this);
    panel->setFixedWidth(300);
    auto *column = new QVBoxLayout(panel);

    auto *paper = new QGroupBox(QStringLiteral("纸张"), panel);
    paperSize_ = new QComboBox(paper);
    paperSize_->setObjectName(QStringLiteral("CmbPaper"));
    for (const PaperPreset &p : paperPresets())
        paperSize_->addItem(QStringLiteral("%1（%2 × %3 毫米）")
                                .arg(p.name, templateNumber(p.mm.width()), templateNumber(p.mm.height())),
                            p.mm);
    // The custom entry must stay last: it is recognised by its position, count() - 1, and it
    // carries no size as item data.
    paperSize_->addItem(kCustomPaper);
    paperWidth_ = millimetres(paper, "EdtPaperW", 2000);
    paperHeight_ = millimetres(paper, "EdtPaperH", 2000);
    auto *paperForm = new QFormLayout(paper);
    paperForm->addRow(paperSize_);
    paperForm->addRow(QStringLiteral("宽"), paperWidth_);
    paperForm->addRow(QStringLiteral("高"), paperHeight_);
    column->addWidget(paper);

    fieldList_ = new QListWidget(panel);
    fieldList_->setObjectName(QStringLiteral("LstFields"));
    column->addWidget(fieldList_, 1);

    auto *field = new QGroupBox(QStringLiteral("所选项目"), panel);
    fieldX_ = millimetres(field, "EdtX", 2000);
    fieldY_ = millimetres(field, "EdtY", 2000);
    fieldWidth_ = millimetres(field, "EdtW", 2000);
    fieldHeight_ = millimetres(field, "EdtH", 2000);
    fieldText_ = new QPlainTextEdit(field);
    fieldText_->setObjectName(QStringLiteral("EdtText"));
    fieldText_->setFixedHeight(54);
    fieldText_->setToolTip(
        QStringLiteral("{name} 姓名 {sex} 性别 {old} 年龄 {cfdate} 日期 {bzlx} 诊断\n"
                       "{cf} 处方内容 {bz} 医嘱 {address} 住址 {hjje} 金额 {doctor} 医师 {bt} 标题"));
    font_ = new QFontComboBox(field);
    font_->setObjectName(QStringLiteral("CmbFont"));
    fontSize_ = new QDoubleSpinBox(field);
    fontSize_->setObjectName(QStringLiteral("EdtSize"));
    fontSize_->setRange(1, 500);
    fontSize_->setDecimals(1);
    fontSize_->setSingleStep(0.5);
    fontSize_->setSuffix(QStringLiteral(" 磅"));
    fontSize_->setKeyboardTracking(false);
    bold_ = new QCheckBox(QStringLiteral("粗体"), field);
    bold_->setObjectName(QStringLiteral("ChkBold"));
    alignment_ = new QComboBox(field);
    alignment_->setObjectName(QStringLiteral("CmbAlign"));
    // Each entry carries its Qt flag as an integer; showField() finds the entry by it and
    // applyPanel() turns it back into an alignment.
    alignment_->addItem(QStringLiteral("左对齐"), int(Qt::AlignLeft));
    alignment_->addItem(QStringLiteral("居中"), int(Qt::AlignHCenter));
    alignment_->addItem(QStringLiteral("右对齐"), int(Qt::AlignRight));
    alignment_->addItem(QStringLiteral("两端对齐"), int(Qt::AlignJustify));
    auto *form = new QFormLayout(field);
    form->addRow(QStringLiteral("左"), fieldX_);
    form->addRow(QStringLiteral("上"), fieldY_);
    form->addRow(QStringLiteral("宽"), fieldWidth_);
    form->addRow(QStringLiteral("高"), fieldHeight_);
    form->addRow(QStringLiteral("内容"), fieldText_);
    form->addRow(QStringLiteral("字体"), font_);
    form->addRow(QStringLiteral("字号"), fontSize_);
    form->addRow(QString(), bold_);
    form->addRow(QStringLiteral("对齐"), alignment_);
    column->addWidget(field);

    backgroundButton_ = button(panel, "BtnBackground", QStringLiteral("背景图片…"));
    backgroundButton_->setToolTip(
        QStringLiteral("空白处方笺的扫描件或照片（PNG、JPEG），只在设计时显示，不会打印"));
    previewButton_ = button(panel, "BtnPreview", QStringLiteral("预览"));
    saveButton_ = button(panel, "BtnSave", QStringLiteral("保存(&S)"));
    saveAsButton_ = button(panel, "BtnSaveAs", QStringLiteral("另存为"));
    exitButton_ = button(panel, "BtnExit", QStringLiteral("返回(&X)"));
    auto *buttons = new QGridLayout;
    buttons->addWidget(backgroundButton_, 0, 0);
    buttons->addWidget(previewButton_, 0, 1);
    buttons->addWidget(saveButton_, 1, 0);
    buttons->addWidget(saveAsButton_, 1, 1);
    buttons->addWidget(exitButton_, 2, 1);
    column->addLayout(buttons);

    // Clearing and refilling the list changes the current row as well, and those changes must not
    // alter the selection.
    connect(fieldList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_)
            selectField(row);
    });
    for (QDoubleSpinBox *b : {fieldX_, fieldY_, fieldWidth_, fieldHeight_, fontSize_})
        connect(b, &QDoubleSpinBox::valueChanged, this, &TemplateDesigner::applyPanel);
    connect(fieldText_, &QPlainTextEdit::textChanged, this, &TemplateDesigner::applyPanel);
    // Notes that the user picked a family, as opposed to showField() setting one, before applying
    // the panel.
    connect(font_, &QFontComboBox::currentFontChanged, this, [this] {
        if (filling_)
            return;
        fontChosen_ = true;
        applyPanel();
    });
    connect(bold_, &QCheckBox::toggled, this, &TemplateDesigner::applyPanel);
    connect(alignment_, &QComboBox::currentIndexChanged, this, &TemplateDesigner::applyPanel);
    connect(paperSize_, &QComboBox::currentIndexChanged, this, &TemplateDesigner::applyPaper);
    connect(paperWidth_, &QDoubleSpinBox::valueChanged, this, &TemplateDesigner::applyPaper);
    connect(paperHeight_, &QDoubleSpinBox::valueChanged, this, &TemplateDesigner::applyPaper);
    connect(backgroundButton_, &QPushButton::clicked, this, &TemplateDesigner::chooseBackground);
    connect(previewButton_, &QPushButton::clicked, this, &TemplateDesigner::preview);
    connect(saveButton_, &QPushButton::clicked, this, &TemplateDesigner::save);
    connect(saveAsButton_, &QPushButton::clicked, this, &TemplateDesigner::saveAs);
    // Goes to this class's reject(), so the button asks about unsaved changes just as Esc does.
    connect(exitButton_, &QPushButton::clicked, this, &TemplateDesigner::reject);
    return panel;
}

// Draws everything again from the design. The boxes are new objects without selection afterwards,
// so callers follow it with selectField().
void TemplateDesigner::rebuildPage() {
    const QSizeF paperMm = design_.paperMm();
    const QMarginsF m = design_.margins();
    const auto fields = design_.fields();
    // The scene owns the boxes and deletes them in clear(); the list of pointers is emptied first
    // so that none is left dangling.
    boxes_.clear();
    if (background_)
        scene_->removeItem(background_); // kept across the rebuild
    scene_->clear();
    // The paper lies at depth -2 and the background picture at -1, below the fields and lines at
    // the default 0. A pen of width 0 is one pixel wide at any scale.
    paper_ = scene_->addRect(QRectF(QPointF(), paperMm), QPen(Qt::black, 0), Qt::white);
    paper_->setZValue(-2);
    if (background_) {
        scene_->addItem(background_);
        const QSizeF size = background_->pixmap().size();
        // Stretches the picture to fill the paper, each direction on its own: 1480 pixels across a
        // 148 mm page become 0.1 mm each. A picture with other proportions is distorted to fit.
        background_->setTransform(
            QTransform::fromScale(paperMm.width() / size.width(), paperMm.height() / size.height()));
        background_->setZValue(-1);
        background_->setOpacity(0.6);
    }
    QPen marginPen(QColor(0xc0, 0xc0, 0xc0), 0, Qt::DotLine);
    // The printable area: with margins of 10 mm all round, a 148 × 210 page gives 128 × 190 at
    // (10, 10).
    scene_->addRect(QRectF(QPointF(m.left(), m.top()),
                           paperMm.shrunkBy(QMarginsF(m.left(), m.top(), m.right(), m.bottom()))),
                    marginPen);
    // The template's lines and frames, for bearings; they are not moved here.
    QPen drawn(QColor(0x90, 0x90, 0x90), 0);
    for (const ReportElement &e : design_.reportTemplate().elements) {
        if (const auto *l = std::get_if<LineElement>(&e.item))
            scene_->addLine(QLineF(l->from, l->to).translated(m.left(), m.top()), drawn);
        else if (const auto *r = std::get_if<RectElement>(&e.item))
            scene_->addRect(r->box.translated(m.left(), m.top()), drawn);
    }
    // Covers clear() and addItem(), both of which can change the list's current row.
    filling_ = true;
    fieldList_->clear();
    for (int i = 0; i < int(fields.size()); ++i) {
        const DesignField &f = fields[size_t(i)];
        // Line breaks become spaces so that a field takes one line in the list and on its box.
        const QString caption = QString(f.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        auto *box =
            new FieldBox(i, f.box.translated(m.left(), m.top()), caption, [this](int field, QRectF mm) {
                // Later: the move rebuilds the page, this box included.
                const QMarginsF mg = design_.margins();
                // The template measures from the margins' corner: with margins of 10 mm, a box
                // dropped at (35, 20) on the paper is stored at (25, 10).
                const QRectF box = mm.translated(-mg.left(), -mg.top());
                // Called directly, the move would delete the box while its own mouse handler is
                // still running. The field and its position are captured by value, so nothing
                // refers to the box later.
                QMetaObject::invokeMethod(
                    this, [this, field, box] { moveField(field, box); }, Qt::QueuedConnection);
            });
        scene_->addItem(box);
        boxes_.push_back(box);
        fieldList_->addItem(caption);
    }
    filling_ = false;
    // Leaves 10 mm of grey around the paper; a 148 × 210 page gives a scene of 168 × 230.
    scene_->setSceneRect(QRectF(QPointF(-10, -10), paperMm + QSizeF(20, 20)));

    filling_ = true;
    // Starts from the custom entry and takes a preset when both sides agree within 0.05 mm, so
    // 148.03 × 210 still counts as 148 × 210. The sizes are compared as stored, width with width,
    // so a page turned on its side does not match its upright preset.
    int preset = paperSize_->count() - 1;
    for (int i = 0; i < int(paperPresets().size()); ++i) {
        const QSizeF p = paperPresets()[size_t(i)].mm;
        if (qAbs(p.width() - paperMm.width()) < 0.05 && qAbs(p.height() - paperMm.height()) < 0.05)
            preset = i;
    }
    paperSize_->setCurrentIndex(preset);
    paperWidth_->setValue(paperMm.width());
    paperHeight_->setValue(paperMm.height());
    const bool custom = preset == paperSize_->count() - 1;
    paperWidth_->setEnabled(custom);
    paperHeight_->setEnabled(custom);
    filling_ = false;
}

bool TemplateDesigner::hasBackground() const {
    return background_ != nullptr;
}

// The new picture is read before the old one is dropped, so an unreadable file returns false and
// changes nothing on the page.
bool TemplateDesigner::setBackground(const QString &imagePath) {
    QImageReader reader(imagePath);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    // Deleting a graphics item also takes it out of its scene. rebuildPage() then puts the new one
    // in and scales it.
    delete background_;
    background_ = new QGraphicsPixmapItem(QPixmap::fromImage(image));
    background_->setTransformationMode(Qt::SmoothTransformation);
    backgroundPath_ = imagePath;
    rebuildPage();
    selectField(current_);
    return true;
}

// An empty path means no file was chosen and ends quietly; a file that cannot be read as a picture
// is named in a message.
void TemplateDesigner::chooseBackground() {
    const QString path = session_.services().files->openFile(
        this, QStringLiteral("选择空白处方笺的图片"), QString(), QStringLiteral("图片 (*.png *.jpg *.jpeg)"));
    if (path.isEmpty())
        return;
    if (!setBackground(path))
        session_.prompter().notice(
            this, QStringLiteral("提示"),
            QStringLiteral("无法读取图片<%1>，请选择 PNG 或 JPEG 图片。").arg(QDir::toNativeSeparators(path)),
            Icon::Warning);
}

// Takes the box in template coordinates, measured from the margins. The index is checked because
// the call arrives through the event queue, after the mouse event that caused it.
bool TemplateDesigner::moveField(int field, const QRectF &box) {
    const auto fields = design_.fields();
    if (field < 0 || field >= int(fields.size()))
        return false;
    TemplateError error;
    const bool ok = design_.setBox(fields[size_t(field)].element, box, &error);
    if (!ok)
        refused(error);
    // Runs after a refusal too, which brings the dragged box back to where the design has it.
    rebuildPage();
    selectField(field);
    return ok;
}

// Keeps the boxes, the list and the side panel on the same field; -1 selects none and greys the
// panel. The guard stops setCurrentRow() from calling back into this method.
void TemplateDesigner::selectField(int field) {
    current_ = field;
    for (int i = 0; i < int(boxes_.size()); ++i)
        boxes_[size_t(i)]->setSelected(i == field);
    filling_ = true;
    fieldList_->setCurrentRow(field);
    filling_ = false;
    showField();
}

// Copies the selected field from the design into the panel, under the guard so that filling one
// control does not apply the others half filled.
void TemplateDesigner::showField() {
    const auto fields = design_.fields();
    const bool any = current_ >= 0 && current_ < int(fields.size());
    for (QWidget *w : std::initializer_list<QWidget *>{fieldX_, fieldY_, fieldWidth_, fieldHeight_,
                                                       fieldText_, font_, fontSize_, bold_, alignment_})
        w->setEnabled(any);
    if (!any)
        return;
    const DesignField &f = fields[size_t(current_)];
    filling_ = true;
    fieldX_->setValue(f.box.x());
    fieldY_->setValue(f.box.y());
    fieldWidth_->setValue(f.box.width());
    fieldHeight_->setValue(f.box.height());
    // Setting the text again would throw the cursor to the start; since each keystroke rebuilds
    // the page and comes back here, equal text is left alone.
    if (fieldText_->toPlainText() != f.text)
        fieldText_->setPlainText(f.text);
    font_->setCurrentFont(QFont(f.family));
    fontSize_->setValue(f.pointSize);
    bold_->setChecked(f.bold);
    // findData() gives -1 for a value not in the list, which would leave the box blank; it is
    // raised to 0.
    alignment_->setCurrentIndex(std::max(0, alignment_->findData(int(f.alignment))));
    filling_ = false;
}

// Runs on each change in the panel. It compares the controls with the design's field and writes
// the parts that differ: box, text, font, then alignment. The first refusal stops the rest, while
// parts already accepted stay.
void TemplateDesigner::applyPanel() {
    if (filling_ || current_ < 0)
        return;
    const auto fields = design_.fields();
    if (current_ >= int(fields.size()))
        return;
    const DesignField &f = fields[size_t(current_)];
    TemplateError error;
    const QRectF box(fieldX_->value(), fieldY_->value(), fieldWidth_->value(), fieldHeight_->value());
    // Only what was changed in the panel is written: a family the list cannot
    // show (not installed here) stays as the template names it.
    const QString family = fontChosen_ ? font_->currentFont().family() : f.family;
    // Used up here, so a later change of size or text does not write the list's family over the
    // template's.
    fontChosen_ = false;
    bool ok = true;
    if (box != f.box)
        ok = design_.setBox(f.element, box, &error);
    if (ok && fieldText_->toPlainText() != f.text)
        ok = design_.setText(f.element, fieldText_->toPlainText(), &error);
    if (ok && (family != f.family || fontSize_->value() != f.pointSize || bold_->isChecked() != f.bold))
        ok = design_.setFont(f.element, family, fontSize_->value(), bold_->isChecked(), &error);
    const auto align = Qt::Alignment(alignment_->currentData().toInt());
    if (ok && align != f.alignment)
        ok = design_.setAlignment(f.element, align, &error);
    if (!ok)
        refused(error);
    else
        status_->clear();
    // Reads the field back from the design after the rebuild, so the panel shows what was accepted
    // and not just what was typed.
    const int keep = current_;
    rebuildPage();
    selectField(keep);
}

void TemplateDesigner::applyPaper() {
    if (filling_)
        return;
    const bool custom = paperSize_->currentIndex() == paperSize_->count() - 1;
    // A preset brings its size as item data; the custom entry has none, so its size comes from the
    // two boxes.
    const QSizeF size =
        custom ? QSizeF(paperWidth_->value(), paperHeight_->value()) : paperSize_->currentData().toSizeF();
    TemplateError error;
    if (!design_.setPaper(size, &error))
        refused(error);
    const int keep = current_;
    rebuildPage();
    paperWidth_->setEnabled(custom);
    paperHeight_->setEnabled(custom);
    selectField(keep);
}

void TemplateDesigner::refused(const TemplateError &error) {
    // Said beside the page, not in a box: dragging goes on.
    status_->setText(QStringLiteral("未采用：%1").arg(error.reason));
}

// The saved text moves forward when the rules report success; after a failed or abandoned save the
// design still counts as changed.
void TemplateDesigner::save() {
    if (rules_.save(this, design_, path_))
        savedText_ = design_.text();
}

// A result without a path leaves the file name and the saved state as they were. After success,
// save() writes to the new file and the title names it.
void TemplateDesigner::saveAs() {
    if (const auto path = rules_.saveAs(this, design_)) {
        path_ = *path;
        savedText_ = design_.text();
        setWindowTitle(QStringLiteral("打印模板设计 - %1").arg(QDir::toNativeSeparators(path_)));
    }
}

// Shows the design as it stands in memory, so unsaved changes are included.
void TemplateDesigner::preview() {
    rules_.preview(this, design_);
}

// Esc, the exit button and the window's close button all come here. Comparing the text means that
// a change made and then undone asks nothing. Answering no closes without saving; answering yes
// closes after a successful save and otherwise keeps the window open with the work in it.
void TemplateDesigner::reject() {
    if (design_.text() != savedText_ &&
        session_.prompter().ask(this, QStringLiteral("询问"), QStringLiteral("打印模板已修改，要保存吗？"))) {
        if (!rules_.save(this, design_, path_))
            return;
    }
    QDialog::reject();
}

// The rules object chooses and reads the template first; with no design to show, no window is
// made. The design is moved into the window, which then holds the copy being edited.
void openTemplateDesigner(Session &session, ReportViewer &viewer, QWidget *parent) {
    TemplateDesignerRules rules(session, viewer);
    auto design = rules.open(parent);
    if (!design)
        return;
    TemplateDesigner designer(session, viewer, std::move(*design), parent);
    session.services().dialogs->exec(designer);
}

} // namespace qm
