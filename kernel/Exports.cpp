// The two functions that the library exports.
