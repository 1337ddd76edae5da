// TreeEdit: parses an XML file in chunks with bkZova, prints its tree, edits
// it (attributes, the value, sub-tags moved, detached and deleted), clones it
// and frees everything, calling each of the 26 functions at least once.
//
//   usage: mono TreeEdit.exe FILE [CHUNK_BYTES]
//
// Prints the tree as examples/c/walk_edit does, then "tree_edit: ok". Exits
// 0 when every step did what the library promises, 1 when one did not, 2
// when the file cannot be read or is not a well-formed document.
using System;
using System.IO;
using System.Text;
using BkZova;

static class TreeEdit
{
    static int failures = 0;

    static void Expect(bool condition, string what)
    {
        if (condition) return;
        Console.Error.WriteLine("tree_edit: unexpected: " + what);
        ++failures;
    }

    // Feeds the file chunk by chunk; returns the detached root, or null when
    // the document is not well-formed (the failed buffer freed what was built).
    static ZovaRoot Parse(Stream input, int chunkBytes)
    {
        using (ZovaParser parser = new ZovaParser())
        {
            byte[] chunk = new byte[chunkBytes];
            while (true)
            {
                int got = 0, read;
                while (got < chunkBytes && (read = input.Read(chunk, got, chunkBytes - got)) > 0) got += read;
                bool last = got < chunkBytes;
                if (Native.bkParserZovaBuffer(parser.Parser, chunk, got, last ? 1 : 0) != 1) return null;
                if (last) break;
            }
            IntPtr root = Native.bkGetParserZova(parser.Parser, 1);
            return root == IntPtr.Zero ? null : new ZovaRoot(root);
        }
    }

    static void Print(IntPtr tag, int depth, StringBuilder output)
    {
        output.Append(' ', depth * 2).Append(Utf8.Decode(Native.bkGetZovaTagName(tag)));
        int attrs = Native.bkGetZovaTagAttrCount(tag);
        for (int i = 0; i < attrs; ++i)
            output.Append(' ').Append(Utf8.Decode(Native.bkGetZovaTagAttrName(tag, i))).Append("=\"")
                .Append(Utf8.Decode(Native.bkGetZovaTagAttrValue(tag, i))).Append('"');
        string value = Utf8.Decode(Native.bkGetZovaTagValue(tag));
        if (value.Length > 0) output.Append(": ").Append(value);
        output.Append('\n');
        int count = Native.bkGetZovaTagSubTagCount(tag);
        for (int i = 0; i < count; ++i) Print(Native.bkGetZovaTagSubTag(tag, i, 0), depth + 1, output);
    }

    static void EditAttributes(IntPtr root)
    {
        Expect(Native.bkSetZovaTagAttr(root, Utf8.Encode("checked"), Utf8.Encode("yes")) == 1, "setting an attribute");
        Expect(Utf8.Decode(Native.bkGetZovaTagAttr(root, Utf8.Encode("checked"))) == "yes", "reading it back");
        int count = Native.bkGetZovaTagAttrCount(root);
        Expect(Native.bkAddZovaTagAttr(root, Utf8.Encode("checked"), Utf8.Encode("twice")) == 1, "adding a duplicate");
        Expect(Native.bkGetZovaTagAttrCount(root) == count + 1, "the duplicate counts");
        Expect(Native.bkSetZovaTagAttrNameValue(root, count, Utf8.Encode("note"), Utf8.Encode("\u00e9t\u00e9")) == 1,
               "replacing an entry by index");
        Expect(Utf8.Decode(Native.bkGetZovaTagAttr(root, Utf8.Encode("note"))) == "\u00e9t\u00e9", "UTF-8 round trip");
        Expect(Native.bkRemoveZovaTagAttr(root, count) == 1, "removing by index");
        Expect(Native.bkSetZovaTagAttr(root, Utf8.Encode("checked"), Utf8.Encode("")) == 0, "refusing an empty value");
        Expect(Native.bkSetZovaTagValue(root, Utf8.Encode("edited")) == 1, "setting the value");
        Expect(Utf8.Decode(Native.bkGetZovaTagValue(root)) == "edited", "reading the value back");
    }

    static void EditSubTags(IntPtr root)
    {
        // A new root handed to the tree: from then on the tree frees it.
        ZovaRoot holder = new ZovaRoot(Native.bkCreateZovaTag(Utf8.Encode("holder")));
        Expect(Native.bkAddZovaTagSubTag(root, -1, holder.Tag) == holder.Tag, "appending a new tag");
        holder.Disown();
        IntPtr target = Native.bkGetZovaTagSubTag(root, Native.bkGetZovaTagSubTagCount(root) - 1, 0);
        Expect(Native.bkGetZovaTagParentTag(target) == root, "the new tag's parent");

        // Moving the first sub-tree below the holder: one call.
        int count = Native.bkGetZovaTagSubTagCount(root);
        IntPtr moved = Native.bkGetZovaTagSubTag(root, 0, 0);
        Expect(Native.bkAddZovaTagSubTag(target, 0, moved) == moved, "moving a sub-tree");
        Expect(Native.bkGetZovaTagSubTagCount(root) == count - 1, "the former holder's count");
        Expect(Native.bkAddZovaTagSubTag(moved, 0, root) == IntPtr.Zero, "refusing a cycle");

        // Detached, the sub-tree is the program's root until it is disposed.
        using (ZovaRoot detached = new ZovaRoot(Native.bkGetZovaTagSubTag(target, 0, 1)))
        {
            Expect(detached.Tag == moved && Native.bkGetZovaTagParentTag(moved) == IntPtr.Zero, "detaching");
        }
        IntPtr doomed = Native.bkAddZovaTagSubTag(target, 0, Native.bkCreateZovaTag(Utf8.Encode("doomed")));
        Expect(Native.bkDelZovaTagSubTag(target, doomed) == 1, "deleting a sub-tag");
        Expect(Native.bkGetZovaTagSubTagCount(target) == 0, "the holder is empty again");
    }

    static void CheckClone(IntPtr root)
    {
        using (ZovaRoot copy = new ZovaRoot(Native.bkCloneZovaTag(root)))
        {
            Expect(!copy.IsInvalid && copy.Tag != root, "a new root from the clone");
            Expect(Native.bkGetZovaTagSubTagCount(copy.Tag) == Native.bkGetZovaTagSubTagCount(root), "same sub-tags");
            Expect(Native.bkDelZovaTagAttr(copy.Tag, Utf8.Encode("checked")) == 1, "editing the clone");
            Expect(Native.bkGetZovaTagAttr(root, Utf8.Encode("checked")) != IntPtr.Zero, "the source keeps it");
            Expect(Native.bkClearZovaTagAttr(copy.Tag) == 1 && Native.bkGetZovaTagAttrCount(copy.Tag) == 0,
                   "clearing the clone's attributes");
            Expect(Native.bkClearZovaTagSubTag(copy.Tag) == 1 && Native.bkGetZovaTagSubTagCount(copy.Tag) == 0,
                   "clearing the clone's sub-tags");
        }
    }

    static int Main(string[] args)
    {
        int chunkBytes = 4096;
        if (args.Length < 1 || args.Length > 2 || (args.Length == 2 && !int.TryParse(args[1], out chunkBytes)) ||
            chunkBytes <= 0)
        {
            Console.Error.WriteLine("usage: TreeEdit.exe FILE [CHUNK_BYTES]");
            return 2;
        }
        ZovaRoot root;
        try
        {
            using (FileStream input = File.OpenRead(args[0])) root = Parse(input, chunkBytes);
        }
        catch (IOException error)
        {
            Console.Error.WriteLine("tree_edit: " + error.Message);
            return 2;
        }
        if (root == null)
        {
            Console.Error.WriteLine("tree_edit: " + args[0] + ": not a well-formed document");
            return 2;
        }
        using (root)
        {
            StringBuilder output = new StringBuilder("parsed:\n");
            Print(root.Tag, 1, output);
            EditAttributes(root.Tag);
            EditSubTags(root.Tag);
            CheckClone(root.Tag);
            Console.Out.Write(output.ToString());
        }
        Console.WriteLine(failures == 0 ? "tree_edit: ok" : "tree_edit: FAILED");
        return failures == 0 ? 0 : 1;
    }
}
