#pragma once

#include "core/data/revisions.h"

#include "core/data/elementdao.h"
#include "ui/workspace/formbase.h"

#include <QByteArray>
#include <QModelIndex>
#include <QVector>

class QUndoStack;
class TreeModelComposeElement;

namespace Ui {
class formProduct;
}

// One catalogue element: class and kind, title, unit, prices with margin and tax, measures,
// description and, for a composed element, its parts (whose costs make its purchase price).
// The form edits one ElementData (the columns it does not show kept from what was read) and
// stores it with `ElementDAO::save`. Its undo history is a QUndoStack of the element before and
// after each step (keys typed in one field one after another merge into one step; Ctrl+Z,
// Ctrl+Y or Ctrl+Shift+Z), clean at the element as read or saved.
class formProduct : public formBase
{
    Q_OBJECT
public:
    formProduct(QString code, int mode, QWidget *parent = nullptr);
    ~formProduct() override;

    void newDocument() override;
    void openDocument(QString code) override;
    void save() override;
    bool needsave() override;
    void setEditMode(bool mode) override;
    void closeDocument() override;
    QString recoveryKind() const override;
    QByteArray recoveryState() override;
    bool restoreRecoveryState(const QByteArray &state) override;

    void setEditMode();
    // Loads a stored element as a new one under the next free code, parts included.
    void openCopy(const QString &code);
    void CalculatePrice();
    void setComposeElement(bool compose);
    bool InsertElement(QString code, QModelIndex index);
    void setCellText(QString text, QModelIndex index, int column);
    void setLineType(QString type, QModelIndex index);

    Ui::formProduct *form() const { return ui; }
    TreeModelComposeElement *composition() const { return m_model; }
    bool isStored() const { return m_stored; }
    bool lastSaveSucceeded() const { return m_lastSaveOk; }

    // The undo history of the fields and the parts (Ctrl+Z; Ctrl+Y or Ctrl+Shift+Z to redo):
    // what changes between two turns of the event loop is one step, and the changes typed in
    // one field one after another make one step. A field being edited undoes its own text
    // first. Undoing back to the element as read or saved leaves nothing to save.
    QUndoStack *history() const { return m_history; }
    void undo();
    void redo();
    // The changes since the last step become one step now.
    void recordStep();

    // The next free code "EL" + ten digits.
    static QString proposeCode();
    // The element as the form shows it, with the columns it does not show as they were read.
    ElementDAO::ElementData element() const;

public slots:
    void on_ModelSetData(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                         const QVector<int> &roles = QVector<int>());

private slots:
    void on_editPC_valueChanged(double value);
    void on_editMargin_valueChanged(double value);
    void on_comboIVA_currentIndexChanged(const QString &text);
    void on_editPV_valueChanged(double value);
    void on_editPV_editingFinished();
    void on_editPVIVA_valueChanged(const QString &text);
    void on_comboType2_currentIndexChanged(int index);
    void on_buttonSave_clicked();
    void markChanged();
    void chooseImage();

private:
    // Someone saved the element since it was read: see theirs, keep these as a copy, or not.
    void resolveConflict(const Revisions::Conflict &conflict);
    // After a save: the form holds `saved` at `revision`, and the tab and status bar say so.
    void showStored(ElementDAO::ElementData saved, int revision);
    void fillClassLists();
    void setUpNumberBoxes();
    void updatePriceWithTax();
    void updatePurchasePriceFromParts();
    void watchChanges();
    // The fields and parts show `e` (the form is loading meanwhile).
    void showElement(const ElementDAO::ElementData &e);
    void setupHistory();
    // The element as it is now is where the history starts: nothing to undo, clean.
    void resetHistory();
    void restoreStep(const ElementDAO::ElementData &e);

    Ui::formProduct *ui;
    TreeModelComposeElement *m_model;
    bool m_stored = false;
    bool m_loading = false;
    // The parts as stored: a percentage line that keeps its code and amount keeps the rate
    // its file stated.
    QVector<ElementDAO::CompositionItem> m_storedParts;
    bool m_imageRemoved = false; // the user took the picture away
    bool m_lastSaveOk = false;
    bool m_salePriceTyped = false;
    // The element as last read or saved: the columns the form does not show (family, bar
    // code, image, manufacturer, range, ...) are kept from it, so a save does not wipe them.
    ElementDAO::ElementData m_element;
    QUndoStack *m_history = nullptr;
    ElementDAO::ElementData m_state; // as the last step left it
    bool m_stepPending = false;
    const QObject *m_stepSource = nullptr; // what changed first in the pending step
    bool m_restoring = false;
};
