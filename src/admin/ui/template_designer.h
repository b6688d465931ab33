#pragma once

#include "admin/template_designer_rules.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace qm {

class FieldBox;
class ReportViewer;
class Session;

// 打印模板设计: the template's page at its size in millimetres, each text
// field a box to drag and resize, its settings in a side panel, and a
// picture of the clinic's blank slip behind it (shown here, never printed).
class TemplateDesigner : public QDialog {
    Q_OBJECT
  public:
    TemplateDesigner(Session &session, ReportViewer &viewer, TemplateDesign design,
                     QWidget *parent = nullptr);
    ~TemplateDesigner() override;

    const TemplateDesign &design() const { return design_; }
    bool hasBackground() const;
    // The background picture, fitted to the page; false when it cannot be read.
    bool setBackground(const QString &imagePath);
    // A field's box as dragged or typed, in mm inside the margins.
    bool moveField(int field, const QRectF &box);
    void selectField(int field);
    int currentField() const { return current_; }

    void save();
    void saveAs();
    void preview();
    void chooseBackground();

  protected:
    void reject() override;

  private:
    QGraphicsView *pageView_;                 // PageView
    QComboBox *paperSize_;                    // CmbPaper
    QDoubleSpinBox *paperWidth_ = nullptr;    // EdtPaperW
    QDoubleSpinBox *paperHeight_ = nullptr;   // EdtPaperH
    QListWidget *fieldList_;                  // LstFields
    QDoubleSpinBox *fieldX_ = nullptr;        // EdtX
    QDoubleSpinBox *fieldY_ = nullptr;        // EdtY
    QDoubleSpinBox *fieldWidth_ = nullptr;    // EdtW
    QDoubleSpinBox *fieldHeight_ = nullptr;   // EdtH
    QDoubleSpinBox *fontSize_ = nullptr;      // EdtSize
    QPlainTextEdit *fieldText_;               // EdtText
    QFontComboBox *font_;                     // CmbFont
    QCheckBox *bold_;                         // ChkBold
    QComboBox *alignment_;                    // CmbAlign
    QPushButton *backgroundButton_ = nullptr; // BtnBackground
    QPushButton *previewButton_ = nullptr;    // BtnPreview
    QPushButton *saveButton_ = nullptr;       // BtnSave
    QPushButton *saveAsButton_ = nullptr;     // BtnSaveAs
    QPushButton *exitButton_ = nullptr;       // BtnExit
    QLabel *status_;                          // LblStatus

    QWidget *sidePanel();
    void rebuildPage(); // the page, its margins and the boxes, from the design
    void showField();   // the side panel, from the current field
    void applyPanel();  // the side panel's values into the design
    void applyPaper();
    void refused(const TemplateError &error);

    Session &session_;
    TemplateDesignerRules rules_;
    TemplateDesign design_;
    QString path_;
    QString savedText_;
    QGraphicsScene *scene_;
    QGraphicsRectItem *paper_ = nullptr;
    QGraphicsPixmapItem *background_ = nullptr;
    QString backgroundPath_;
    std::vector<FieldBox *> boxes_;
    int current_ = -1;
    bool filling_ = false;
    bool fontChosen_ = false; // the font list was changed by the user
};

// The desk's 打印模板设计 command: opens the template in use, or says why not.
void openTemplateDesigner(Session &session, ReportViewer &viewer, QWidget *parent);

} // namespace qm
