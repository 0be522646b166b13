"""The message catalogs: one po/<language>.po for each language of
po/LINGUAS, compiled by msgfmt into <build>/locale/<language>/LC_MESSAGES/
kom.mo, and carried so by the packages."""
import gettext
import os


def languages(source):
    with open(os.path.join(source, "po", "LINGUAS"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def catalog_files(source, folder):
    """{path of each language's catalog under folder: language}"""
    return {f"{folder}/{language}/LC_MESSAGES/kom.mo": language for language in languages(source)}


def built_catalog(build, language):
    return os.path.join(build, "locale", language, "LC_MESSAGES", "kom.mo")


def translated(catalog, text):
    """The text as the compiled catalog gives it."""
    with open(catalog, "rb") as f:
        return gettext.GNUTranslations(f).gettext(text)


def translated_plural(catalog, one, many, count):
    """The form for count of a message with a plural, as the compiled catalog gives it."""
    with open(catalog, "rb") as f:
        return gettext.GNUTranslations(f).ngettext(one, many, count)


def fill(text, *values):
    """The text with {0}, {1}, ... replaced, as kom fills its messages."""
    for i, value in enumerate(values):
        text = text.replace("{%d}" % i, value)
    return text
