# Doxygen's filter for the public headers (FILTER_PATTERNS in Doxyfile.in): passes a header
# through unchanged and appends its opening comment, the overview with its example, as a
# documentation block of the header's class (the class named as the file, orv/Observer.h's
# orv::Observer), or of the file itself when there is no such class (orv/Key.h). Doxygen adds
# that block to the class's own documentation, so every class page shows its header's example.
# Nothing is inserted above the last line, so Doxygen's line numbers stay those of the header.
#
# In the comment, lines indented by four spaces or more are code; the other lines are text,
# whose characters that Doxygen would read as commands or markup are escaped, and whose
# paragraphs opening with NOTE: or WARNING: become notes and warnings.

# Each character that Doxygen reads as a command or as markup gets a backslash (one character
# at a time: the awks differ in how a replacement text takes backslashes).
function escape(text,    result, i, c) {
    result = ""
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (index("\\@&<>#%", c) > 0)
            result = result "\\"
        result = result c
    }
    return result
}

function flushBlanks() {
    while (blanks > 0) {
        out = out " *\n"
        blanks--
    }
}

BEGIN { inHeader = 1; blanks = 0; inCode = 0; out = "" }

{ print }

FNR == 1 {
    file = FILENAME
    sub(/.*\//, "", file)
    stem = file
    sub(/\.h$/, "", stem)
    if ($0 !~ /^\/\/ /)
        inHeader = 0
    next
}

inHeader && /^\/\// {
    line = $0
    sub(/^\/\/ ?/, "", line)
    if (line ~ /^[ \t]*$/) {
        blanks++
        next
    }
    if (line ~ /^    /) {
        if (!inCode) {
            flushBlanks()
            out = out " * \\code{.cpp}\n"
            inCode = 1
        } else {
            flushBlanks()
        }
        sub(/^    /, "", line)
        out = out " * " line "\n"
        next
    }
    if (inCode) {
        out = out " * \\endcode\n"
        inCode = 0
    }
    prefix = ""
    if (blanks > 0 || out == "") {  # the first line of a paragraph
        flushBlanks()
        if (sub(/^NOTE: /, "", line))
            prefix = "\\note "
        else if (sub(/^WARNING: /, "", line))
            prefix = "\\warning "
    }
    out = out " * " prefix escape(line) "\n"
    next
}

inHeader { inHeader = 0 }

# The class named as the file, defined here (not a declaration ending in ;).
/^(class|struct) (ORV_EXPORT )?[A-Za-z_0-9]+/ && !/;[ \t]*$/ {
    name = $0
    sub(/^(class|struct) (ORV_EXPORT )?/, "", name)
    sub(/[^A-Za-z_0-9].*$/, "", name)
    if (name == stem)
        hasClass = 1
}

END {
    if (inCode)
        out = out " * \\endcode\n"
    if (out == "")
        exit
    if (hasClass)
        print "/** \\class orv::" stem
    else
        print "/** \\file orv/" file
    print " *"
    print " * <h2>Overview</h2>"
    printf "%s", out
    print " */"
}
