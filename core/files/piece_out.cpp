#include "core/files/piece_out.hpp"

namespace tabrix {

void PieceOut::take(std::string& piece) {
    if (text_.empty()) {
        text_.swap(piece);
    } else {
        text_.append(piece);
    }
    piece.clear();
    rest();
}

void PieceOut::hand_over(bool go_on) {
    // A stopped run may have skipped pieces: nothing more is written.
    if (parallel::stopped(parallel::stop_request())) throw WriteStopped();
    if (text_.empty()) return;
    if (!sink_.waits_on_model()) {
        sink_.write(text_);
    } else {
        pause_(walk_);
        sink_.write(text_);
        if (go_on && !resume_(walk_)) throw ModelChanged();
    }
    text_.clear();
}

}  // namespace tabrix
