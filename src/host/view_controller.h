// The settings window's content: the match-strength slider, the strength in
// effect beside it, a line on what the strength does, the check box that keeps
// the camera's own sound in new movies, and a help button. Moving the slider
// stores its value; the stored value never moves the slider.
#pragma once

#include <QPointer>
#include <QSlider>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace brindle::host {

class ViewController : public QWidget {
    Q_OBJECT
public:
    // The slider works in steps of 0.05 from 0.05 to 2.0 and opens at 0.5.
    static constexpr int kMinimumPosition = 1;
    static constexpr int kMaximumPosition = 40;
    static constexpr int kInitialPosition = 10;
    // Division by 20 gives the nearest double to each step (3 → 0.15), where
    // multiplying by 0.05 would not.
    static double strengthAt(int position) { return position / 20.0; }

    explicit ViewController(QWidget* parent = nullptr);

    // The window owns the slider; this only refers to it.
    QPointer<QSlider> strengthSlider;

    QLabel* strengthInEffectLabel() const { return inEffect_; }
    QPushButton* helpButton() const { return help_; }
    QCheckBox* keepCameraAudioBox() const { return keepCameraAudio_; }

public slots:
    // Stores the slider's current value under "strength", as a double.
    void setStrengthAction();
    // Shows what the extension will use: the stored strength, or that
    // matching is off while none is stored.
    void showStrengthInEffect();
    // Stores the check box's state under "keepcameraaudio".
    void setKeepCameraAudioAction(bool keep);

signals:
    void helpRequested();

private:
    QLabel* inEffect_ = nullptr;
    QPushButton* help_ = nullptr;
    QCheckBox* keepCameraAudio_ = nullptr;
};

}  // namespace brindle::host
