// The yes/no questions of committing a port's changes: reading one answer
// from the console and the rule that an empty answer means yes. The save and
// reset questions of the port model ask through them, and so do the dialogues
// of the layers above that commit to the adapter (the factory-defaults
// dialogue of the settings), so every question reads and judges its answer
// the same way.
//
// End of input abandons a question: the caller writes nothing.
#ifndef NARL_HBA_SAVE_QUESTIONS_H
#define NARL_HBA_SAVE_QUESTIONS_H

#include <cstddef>

// Answers of the yes/no questions.
enum : int {
    HBA_ANSWER_NO = 0,
    HBA_ANSWER_YES = 1,
    HBA_ANSWER_END_OF_INPUT = -1,
};

// Room for the longest answer a question reads.
constexpr size_t HBA_ANSWER_SIZE = 128;

// Reads one answer line into buffer; false at end of input.
bool HBA_readAnswer(char *buffer, size_t size);
// HBA_ANSWER_YES for an empty answer or y/yes in any case, else
// HBA_ANSWER_NO. The answer is trimmed in place.
int HBA_yesByDefault(char *answer);
// Prints question as it is and reads the answer: HBA_yesByDefault of it, or
// HBA_ANSWER_END_OF_INPUT.
int HBA_askYesByDefault(const char *question);

#endif  // NARL_HBA_SAVE_QUESTIONS_H
