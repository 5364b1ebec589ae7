#include "core/files/piece_out.hpp"

#include "core/errors.hpp"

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

void PieceOut::hand_over() {
    // A stopped run may have skipped pieces: nothing more is written.
    if (parallel::stopped(parallel::stop_request())) throw WriteStopped();
    if (text_.empty()) return;
    sink_.write(text_);
    text_.clear();
}

}  // namespace tabrix
