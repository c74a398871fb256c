#!/usr/bin/perl
# Makes a test variant of a program file, byte for byte:
#   make_variant.pl version FROM TO IN OUT   every zero-ended text FROM becomes TO (same length)
#   make_variant.pl flip OFFSET IN OUT        the byte at OFFSET has its lowest bit flipped
use strict;
use warnings;

my $mode = shift @ARGV;
my ($in, $out, $from, $to, $offset);
if ($mode eq 'version') {
    ($from, $to, $in, $out) = @ARGV;
    die "versions differ in length\n" unless length($from) == length($to);
} elsif ($mode eq 'flip') {
    ($offset, $in, $out) = @ARGV;
} else {
    die "usage: make_variant.pl version|flip ...\n";
}

open(my $source, '<:raw', $in) or die "$in: $!\n";
my $bytes = do { local $/; <$source> };
close($source);

if ($mode eq 'version') {
    my $count = ($bytes =~ s/\Q$from\E\0/$to\0/g);
    die "no text $from in $in\n" unless $count;
} else {
    $offset = oct($offset) if $offset =~ /^0/;
    die "offset beyond $in\n" unless $offset < length($bytes);
    substr($bytes, $offset, 1) ^= chr(1);
}

open(my $target, '>:raw', $out) or die "$out: $!\n";
print $target $bytes;
close($target) or die "$out: $!\n";
