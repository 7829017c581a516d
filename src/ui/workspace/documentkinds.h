#pragma once

class DocumentRegistry;

// Registers every kind of document the window opens, one line each: a new kind is its folder
// (its form, its registration) and one more line here. The program's: budget, element, third
// party, certification, invoice.
void registerDocumentKinds(DocumentRegistry &registry);
