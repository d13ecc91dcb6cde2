// The settings window's content: the match-strength slider, the strength in
// effect beside it, a line on what the strength does, the check box that keeps
// the camera's own sound in new movies, and a help button.
//
// The stored value alone decides what the window shows: the slider stands at
// the stored strength; while none is stored (or one the slider cannot hold),
// the slider is inactive and "Use 0.5" offers the recommended value. Opening
// or closing the window stores nothing; only the user's choice does.
#pragma once

#include <QPointer>
#include <QSlider>
#include <QWidget>

#include "strength_scale.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace brindle::host {

class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);

    // The window owns the slider; this only refers to it.
    QPointer<QSlider> strengthSlider;

    QLabel* strengthInEffectLabel() const { return inEffect_; }
    QPushButton* useRecommendedButton() const { return useRecommended_; }
    QPushButton* helpButton() const { return help_; }
    QCheckBox* keepCameraAudioBox() const { return keepCameraAudio_; }

    // Where the keyboard should start: the slider when it is active, else
    // the button that makes it so.
    QWidget* firstControl() const;

public slots:
    // Stores the slider's current value under "strength", as a double.
    void setStrengthAction();
    // Stores the recommended strength and puts the slider there.
    void useRecommendedStrength();
    // Reads the settings anew and shows them: the strength in effect, the
    // slider's position and whether it is active, the check box.
    void showStrengthInEffect();
    // Stores the check box's state under "keepcameraaudio".
    void setKeepCameraAudioAction(bool keep);

signals:
    void helpRequested();

private:
    void storeStrength(double value);

    QLabel* inEffect_ = nullptr;
    QPushButton* useRecommended_ = nullptr;
    QPushButton* help_ = nullptr;
    QCheckBox* keepCameraAudio_ = nullptr;
};

}  // namespace brindle::host
