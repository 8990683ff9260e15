// Label forms: menu entries by command id, Undo and Redo labels, composed
// action labels, and heading and in-sentence case.

#include <gtest/gtest.h>

#include "quarn_desktop/i18n/labels.hpp"

namespace quarn_desktop::i18n {
namespace {

// The current language outlives a single test, so TearDown puts back the default Lang{}, which is
// English. Without that, a test that calls no use() would run in whatever language the previous
// one chose.
class Labels : public ::testing::Test {
 protected:
  void TearDown() override { set_current(Lang{}); }
  // The code has to be one that from_code accepts: for an unknown one value() throws and the test
  // ends there instead of checking labels in the wrong language.
  void use(std::string_view code) { set_current(Lang::from_code(code).value()); }
};

struct Case {
  std::string_view code, label, want;
};

// An id's row replaces the label only if both have the same form. Otherwise the label itself is
// translated, so an entry whose text changes at run time, such as "Undo Fill in Name" under
// edit.undo, keeps its detail. An id without a row goes the same way: "Undo Import a.fdf" has its
// prefix and its action translated and its file name kept.
TEST_F(Labels, MenuEntriesTakeTheirIdRowOnlyWhenItMatchesTheEnglishLabel) {
  struct MenuCase {
    std::string_view code, id, english, want;
  };
  const MenuCase cases[] = {
      {"en", "file.word_count", "Word count\u2026", "Word count\u2026"},
      {"en", "edit.undo", "Undo Fill in Name", "Undo Fill in Name"},
      {"es", "file.word_count", "Word count\u2026", "Recuento de palabras\u2026"},
      {"ru", "file.word_count", "Word count\u2026", "Количество слов\u2026"},
      // The id row ends in an ellipsis the label lacks: the label is translated instead.
      {"es", "file.word_count", "File", "Archivo"},
      {"es", "no.such.id", "Undo Import a.fdf", "Deshacer Importar a.fdf"},
  };
  for (const auto& c : cases) {
    use(c.code);
    EXPECT_EQ(menu_label(c.id, c.english), c.want) << c.code << " " << c.id << " " << c.english;
  }
}

// Two texts have the same shape when they hold the same placeholders, each as many times, in
// whatever order. A translation may therefore swap {a} and {b}, but may not rename one or drop a
// repeat. Unpaired braces count too: "Open name}" does not match "Open name".
TEST_F(Labels, PlaceholderShapes) {
  struct ShapeCase {
    std::string_view a, b;
    bool same;
  };
  const ShapeCase cases[] = {
      {"Unpin {folder}", "Desanclar {folder}", true},
      {"{a} and {b}", "{b} y {a}", true},
      {"No braces", "Sin llaves", true},
      {"Open {name}", "Open {file}", false},
      {"Open {name", "Open {name}", false},
      {"Open name}", "Open name", false},
      {"{a}{a}", "{a}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_shape(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// The prefix is split off only at a space, and the rest is translated as an action label. "Undo
// Change Title" becomes "Отменить" plus "Изменение: Заголовок", the same text that "Change Title"
// gives alone. A bare "Undo" has its own translation, while "Undoing" and "Undo" before a tab come
// back untouched.
TEST_F(Labels, UndoAndRedoNameTheAction) {
  const Case cases[] = {
      {"es", "Undo Insert pages from a.pdf", "Deshacer Insertar páginas de a.pdf"},
      {"es", "Redo Delete 3 fields", "Rehacer Eliminar 3 campos"},
      {"ru", "Redo Insert pages from a.pdf", "Повторить Вставка страниц из a.pdf"},
      {"ru", "Undo Change Title", "Отменить Изменение: Заголовок"},
      {"en", "Undo Fill in Name", "Undo Fill in Name"},
      {"ru", "Undo", "Отменить"},
      {"ru", "Undoing", "Undoing"},
      {"ru", "Undo\tFile", "Undo\tFile"},
  };
  for (const auto& c : cases) {
    use(c.code);
    EXPECT_EQ(command_label(c.label), c.want) << c.code << " " << c.label;
  }
}

// The number is parsed and then picks the plural form: 3 gives "поля", 5 "полей", 21 "поле". "+5"
// is printed back as 5. A negative, absent or overflowing number leaves the whole label in
// English, as does "1 field", since the pattern has "fields" even for one. "Change" needs a
// translated property name, so "Change Colour" stays whole rather than half translated.
TEST_F(Labels, ComposedActionLabels) {
  const Case cases[] = {
      {"ru", "Delete 3 fields", "Удалить 3 поля"},
      {"ru", "Delete +5 fields", "Удалить 5 полей"},
      {"ru", "Delete 21 fields", "Удалить 21 поле"},
      {"es", "Delete 1 fields", "Eliminar 1 campo"},
      {"ru", "Delete -3 fields", "Delete -3 fields"},
      {"ru", "Delete 1 field", "Delete 1 field"},
      {"ru", "Delete  fields", "Delete  fields"},
      {"ru", "Delete 99999999999999999999 fields", "Delete 99999999999999999999 fields"},
      {"ru", "Change Title", "Изменение: Заголовок"},
      {"es", "Change Keywords", "Cambiar Palabras clave"},
      {"ru", "Change Colour", "Change Colour"},
      {"ru", "Fill in Name", "Заполнение поля Name"},
      {"es", "Set the image of Logo", "Establecer la imagen de Logo"},
      {"es", "Edit script of Total", "Editar el script de Total"},
      {"ru", "Import data.fdf", "Импорт data.fdf"},
      {"ru", "File", "Файл"},
  };
  for (const auto& c : cases) {
    use(c.code);
    EXPECT_EQ(action_label(c.label), c.want) << c.code << " " << c.label;
  }
}

// A history label is a template with its value. A template that is nothing but a placeholder still
// gets its value translated, so "{batch}" with "File" reads "Файл". A template without a
// translation is filled in English.
TEST_F(Labels, HistoryLabels) {
  using quarn_engine::history::Label;
  use("ru");
  EXPECT_EQ(edit_label(Label::with("{batch}", "File")), "Файл");
  EXPECT_EQ(edit_label(Label::with("Fill in {name}", "Name")), "Заполнение поля Name");
  EXPECT_EQ(edit_label(Label::of("Title")), "Заголовок");
  EXPECT_EQ(edit_label(Label::with("Nothing like {x}", "it")), "Nothing like it");
}

// in_sentence lowers the whole text, abbreviations included, and works beyond ASCII. upper_label
// looks the label up first and then capitalises the translation, which may grow longer: "ß"
// becomes "SS".
TEST_F(Labels, CaseForms) {
  const Case lower[] = {
      {"en", "Page Labels", "page labels"},
      {"ru", "Page Labels", "page labels"},
      {"ru", "Закладки PDF", "закладки pdf"},
      {"es", "already lower", "already lower"},
  };
  for (const auto& c : lower) {
    use(c.code);
    EXPECT_EQ(in_sentence(c.label), c.want) << c.label;
  }
  const Case upper[] = {
      {"ru", "Bookmarks", "ЗАКЛАДКИ"},
      {"es", "Title", "TÍTULO"},
      {"ru", "No Row Here", "NO ROW HERE"},
      {"en", "Straße", "STRASSE"},
  };
  for (const auto& c : upper) {
    use(c.code);
    EXPECT_EQ(upper_label(c.label), c.want) << c.label;
  }
}

// has_own reports only rows stored under exactly that context, with "" for plain rows. It does not
// fall back as a lookup does, so "File" under "key" is false although the plain row exists. Plural
// rows are keyed by both English forms joined with "|". English has no row even for its name, and
// an index outside the table answers false.
TEST_F(Labels, OwnRowsAreTheLanguagesOwn) {
  const auto ru = *Lang::from_code("ru");
  EXPECT_TRUE(ru.has_own("@id", "language.name"));
  EXPECT_TRUE(ru.has_own("@plural", "{n} page|{n} pages"));
  EXPECT_TRUE(ru.has_own("", "File"));
  EXPECT_FALSE(ru.has_own("", "Nothing here"));
  EXPECT_FALSE(ru.has_own("key", "File"));
  EXPECT_FALSE(Lang{}.has_own("@id", "language.name"));
  EXPECT_FALSE(Lang{99}.has_own("", "File"));
}

}  // namespace
}  // namespace quarn_desktop::i18n
