/* Placeholder translation unit: the library is made of its whole static archive. */
