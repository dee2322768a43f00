// The language window of the help button.
#pragma once

#include <QDialog>

namespace tunelarke
{

// "Please Select:": the help in English or in French, or nothing. It has no close button; Escape
// acts as "Exit". UI thread only.
class frmeng final : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 192;  // 2880 × 1170 twips
    static constexpr int kHeight = 78;

    explicit frmeng(QWidget* parent = nullptr);

  signals:
    // A language was chosen: the help file to open.
    void helpChosen(const QString& fileName);
};

}  // namespace tunelarke
